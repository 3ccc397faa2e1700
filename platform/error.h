// Errors raised by platform services and components.
//
// A failing platform call (database, file, conversion, object creation) throws velmora::Error, the
// counterpart of the host's raised error: it carries a number and a description, and a source naming
// the service. Components decide, as their behaviour requires, whether to catch it or let it reach
// the page, where the host turns it into a failed page and logs it.
//
//   try { fs.CopyFile(from, to, true); }
//   catch (const velmora::Error& e) { log << e.number() << " " << e.description(); }
//
// Thread-safety: values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

// Error numbers used across the tree. They follow the host's numbering so that messages read familiar.
namespace err {
inline constexpr int32_t kInvalidProcedureCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kUnknownMember = 438;   // object does not support this property or method
inline constexpr int32_t kWrongArgumentCount = 450;
inline constexpr int32_t kItemNotFound = 3265;   // recordset field not found
inline constexpr int32_t kOperationOnClosed = 3704;
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kDatabase = -2147467259;  // provider error (0x80004005)
inline constexpr int32_t kRegExpSyntax = 5017;
inline constexpr int32_t kMail = 1000;
// A commit whose answer never came (the connection to the database server broke during it): the
// transaction may or may not have been committed.
inline constexpr int32_t kCommitOutcomeUnknown = 1001;
}  // namespace err

class Error : public std::runtime_error {
 public:
  Error(int32_t number, std::string description, std::string source = "velmora")
      : std::runtime_error(description),
        number_(number),
        description_(std::move(description)),
        source_(std::move(source)) {}

  int32_t number() const { return number_; }
  const std::string& description() const { return description_; }
  const std::string& source() const { return source_; }

 private:
  int32_t number_;
  std::string description_;
  std::string source_;
};

}  // namespace velmora
