// The database session of a page: settings read from the site's conn.asp, the connection opened at
// page start and closed at page end.
//
// (The conn.asp text itself is read by platform/conn_settings.h.)
#pragma once

#include <string>
#include <string_view>

#include "framework/page_context.h"
#include "platform/conn_settings.h"

namespace velmora {

// Reads conn.asp, builds the connection string, opens CurrentPage().connection. On failure writes
// "OpenDB():" and the provider's message, ends the response and returns false.
bool OpenDB();
// Builds the connection string from CurrentPage().settings and opens the connection (created when the
// page has none). On failure writes "OpenDB():" and the provider's message, ends the response and
// returns false.
bool OpenWithSettings();
// Reads "<web root>\conn.asp" into CurrentPage().settings. Throws when the file cannot be read. The
// settings are kept in the host's file cache while conn.asp keeps its stamp (times, size, inode).
void ReadConnSettings();
// Closes and drops the recordset and the connection of CurrentPage().
void CloseDB();

}  // namespace velmora
