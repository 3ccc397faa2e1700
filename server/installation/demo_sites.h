// GenerateDemoSites: builds the website of every seeded member of a fresh demo installation, the
// way the control panel's "generate site" page does (velmora.CreateWebSite with menus, column pages,
// constants and the menu script, then velmora.SiteSettings.Fill and velmora.SiteContent.Publish), so
// that the demo shows finished sites from its first start.
//
//   InstallDemo(source, dir, config_file, database_url);
//   GenerateDemoSites(Installation::Load(dir / "velmora.conf"));   // needs libvelmora.so in library_dir
//
// Every member that has a website row is generated, in id order, each in a page of its own that
// runs as that member. Failure: throws velmora::Error naming the member whose site failed.
// Thread-safety: not for concurrent use on one installation.
#pragma once

#include "platform/installation.h"

namespace velmora {

void GenerateDemoSites(const Installation& installation);

}  // namespace velmora
