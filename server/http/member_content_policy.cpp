#include "server/http/member_content_policy.h"

#include "server/webroot/page_policy.h"

namespace velmora {

std::vector<std::pair<std::string, std::string>> MemberContentHeaders(std::string_view web_path) {
  // Members' folders are the ones whose pages run as member pages.
  if (!PagePolicy::ForPage(web_path, {}).restricted()) return {};
  return {{"Content-Security-Policy", kMemberContentSecurityPolicy}};
}

void AddMemberContentHeaders(std::string_view web_path, HttpAnswer& answer) {
  for (auto& [name, value] : MemberContentHeaders(web_path)) answer.Set(name, std::move(value));
}

}  // namespace velmora
