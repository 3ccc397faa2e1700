/*
 * Writes the given playlist text through an in-memory stream to a file in the member's folder,
 * then redirects the browser.
 */
#include "tools/createrss.h"

#include "platform/host/response.h"
#include "platform/host/server.h"
#include "platform/stream.h"
#include "tools/member_folder.h"

namespace velmora {

createrss::createrss() : PageComponent("createrss") {
  AddMethod("rss", [this](Args& args) {
    rss(Arg(args, 0).ToText(), Arg(args, 1).ToText());
    return Variant();
  });
}

void createrss::rss(const std::string& user_name, const std::string& playlist) {
  // The name becomes part of a path below, so it has to be checked first.
  RequireMemberFolderName(user_name);
  Stream stream;
  stream.Open();
  stream.SetCharset("utf-8");
  // Moves to the end so that the text follows anything the stream already holds.
  stream.SetPosition(stream.Size());
  stream.WriteText(playlist);
  stream.SaveToFile(page().server->MapPath("/home/" + user_name + "/mytv/playlist.xml"),
                    SaveOptions::kCreateOverwrite);
  stream.Close();
  page().response->Redirect("../Admin_mytv4.asp");
}

}  // namespace velmora
