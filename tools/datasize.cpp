/*
 * Stops a member whose folder has outgrown its allowance. showtotalused checks its array, honours
 * the override flag, measures the folder and compares the result through UsedHundredthsOfPercent,
 * which works in whole numbers to avoid floating-point error.
 */
#include "tools/datasize.h"

#include <memory>

#include "framework/request_guards.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/host/server.h"
#include "tools/member_folder.h"

namespace velmora {

const char* const kSpaceExceededMessage =
    "<font color=red><b>空间超限!</b></font><br>"
    "空间超过限制,管理暂时关闭,只有升级后才能启用,请联系网站管理员续费！";

int64_t UsedHundredthsOfPercent(uint64_t used_bytes, Money allowance_megabytes) {
  // hundredths = 100 * 100 * used / (allowance * 2^20), with the allowance in ten-thousandths.
  using Wide = unsigned __int128;
  constexpr Wide kBytesPerMegabyte = 1024 * 1024;
  // The product can exceed 64 bits, hence the wide type. With 25 MB used of 50 MB, the quotient is
  // 25 * 10^8 / 500000 = 5000, or 50.00 %.
  Wide numerator = Wide(used_bytes) * 100 * 100 * Money::kScale;
  Wide denominator = Wide(allowance_megabytes.units()) * kBytesPerMegabyte;
  Wide quotient = numerator / denominator;
  Wide twice_remainder = (numerator % denominator) * 2;
  // An exact half rounds up only from an odd quotient: 10000.5 becomes 10000, but 10001.5 becomes
  // 10002.
  if (twice_remainder > denominator || (twice_remainder == denominator && (quotient & 1) != 0)) ++quotient;
  constexpr Wide kMax = Wide(INT64_MAX);
  return static_cast<int64_t>(quotient > kMax ? kMax : quotient);
}

datasize::datasize() : PageComponent("datasize") {
  AddMethod("showtotalused", [this](Args& args) {
    showtotalused(Arg(args, 0));
    return Variant();
  });
}

void datasize::showtotalused(const Variant& limits) {
  if (!limits.IsArray()) {
    throw Error(err::kTypeMismatch, "showtotalused expects an array: allowance in MB, override flag.",
                "velmora.datasize");
  }
  const VariantArray& items = limits.Array();
  if (items.empty() || items[0].IsEmptyOrNull()) {
    throw Error(err::kInvalidProcedureCall, "showtotalused: the allowance is missing.", "velmora.datasize");
  }
  Money allowance = items[0].ToCurrency();
  // This also keeps the divisor in UsedHundredthsOfPercent above zero.
  if (allowance <= Money()) {
    throw Error(err::kInvalidProcedureCall, "showtotalused: the allowance must be above 0 MB.",
                "velmora.datasize");
  }
  // The flag is read after the allowance is checked, so a bad allowance is an error even when the
  // check is turned off.
  bool override_check = items.size() > 1 && !items[1].IsEmptyOrNull() && items[1].ToBool();
  if (override_check) return;

  std::string user_name = page().session->Get("UserName").TextOrEmpty();
  RequireMemberFolderName(user_name);
  std::unique_ptr<FileSystem> files = page().server->CreateFileSystem();
  std::string folder = files->Resolve(page().server->MapPath("/home/" + user_name));
  uint64_t used = FolderSizeBytes(folder);

  // Exactly 100.00 % still passes. With 50 MB allowed, 2621 bytes too many round down to 10000 and
  // pass, while 2622 give 10001 and stop the member.
  if (UsedHundredthsOfPercent(used, allowance) > 100 * 100) ShowError(kSpaceExceededMessage);
}

}  // namespace velmora
