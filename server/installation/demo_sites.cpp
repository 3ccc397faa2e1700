#include "server/installation/demo_sites.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/component/component_registry.h"
#include "platform/conn_settings.h"
#include "platform/database/connection.h"
#include "platform/error.h"
#include "platform/host/in_process_host.h"

namespace velmora {
namespace {

ConnSettings ReadConnSettings(const std::filesystem::path& web_root) {
  std::ifstream in(web_root / "conn.asp", std::ios::binary);
  if (!in) throw Error(err::kPathNotFound, "cannot read " + (web_root / "conn.asp").string());
  std::ostringstream text;
  text << in.rdbuf();
  return ParseConnSettings(text.str());
}

struct SiteOwner {
  int32_t id;
  std::string name;
};

std::vector<SiteOwner> MembersWithSites(const Installation& installation, const ConnSettings& settings) {
  Connection db(DatabaseConfig{installation.data_dir, installation.db_user, installation.db_password});
  db.Open(BuildConnectionString(settings));
  QueryResult rows =
      db.Select("select m.id, m.m_name from member m join website w on w.m_id = m.id order by m.id");
  std::vector<SiteOwner> owners;
  for (const auto& row : rows.rows) owners.push_back({row[0].ToLong(), row[1].ToText()});
  return owners;
}

}  // namespace

void GenerateDemoSites(const Installation& installation) {
  const ConnSettings settings = ReadConnSettings(installation.web_root);
  const std::vector<SiteOwner> owners = MembersWithSites(installation, settings);
  ComponentRegistry registry(installation.library_dir.string());
  InProcessHost host(installation, registry);
  for (const SiteOwner& owner : owners) {
    try {
      auto session = host.NewSession();
      session->Set("UserID", Variant(owner.id));
      session->Set("UserName", Variant(owner.name));
      // The generation page's own form: menus, column pages and constants, and the menu script.
      RawRequest raw;
      raw.method = "POST";
      raw.path = "/CreateWebSite.asp";
      raw.body = "csrf_token=" + session->RequestToken() + "&go=1&c=1&js=1";
      raw.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
      std::unique_ptr<Page> page = host.BeginPage(raw, session);
      std::shared_ptr<Dispatch> site = page->CreateObject("velmora.CreateWebSite");
      Args args{Variant(settings.server), Variant(settings.database), Variant(settings.user),
                Variant(settings.password), Variant("Scripting.FileSystemObject")};
      site->Invoke("createWebSite", args);
      // Then, as the generation page does, the site settings into the pages (description, keywords,
      // the home page's text) and every content column's list.
      Args none;
      page->CreateObject("velmora.SiteSettings")->Invoke("Fill", none);
      page->CreateObject("velmora.SiteContent")->Invoke("Publish", none);
      page->End();
    } catch (const Error& e) {
      throw Error(e.number(), "generating the site of " + owner.name + ": " + e.description());
    }
  }
}

}  // namespace velmora
