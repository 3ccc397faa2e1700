/*
 * Asks libmagic for the media type of a byte buffer, turning each failed library step into an
 * Error.
 */
#include "platform/file_type.h"

#include <magic.h>

#include <memory>

#include "platform/error.h"

namespace velmora {
namespace {

// Lets unique_ptr close the handle on the throwing paths too.
struct MagicClose {
  void operator()(magic_set* m) const { magic_close(m); }
};

}  // namespace

std::string FileTypeOf(std::string_view bytes) {
  // MAGIC_NO_CHECK_COMPRESS: a compressed file is its compressed type, not what it would unpack to.
  std::unique_ptr<magic_set, MagicClose> magic(magic_open(MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS | MAGIC_ERROR));
  if (!magic) throw Error(err::kCannotCreateObject, "the file type library cannot be opened");
  // A null path selects libmagic's default database.
  if (magic_load(magic.get(), nullptr) != 0) {
    const char* why = magic_error(magic.get());
    throw Error(err::kCannotCreateObject,
                std::string("the file type database cannot be loaded: ") + (why ? why : "unknown"));
  }
  const char* type = magic_buffer(magic.get(), bytes.data(), bytes.size());
  if (!type) {
    const char* why = magic_error(magic.get());
    throw Error(err::kCannotCreateObject, std::string("the file type cannot be read: ") + (why ? why : "unknown"));
  }
  // The text belongs to the handle, so it is copied into the returned string before the handle
  // closes.
  return type;
}

}  // namespace velmora
