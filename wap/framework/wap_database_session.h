// The mobile library's database session: the same conn.asp settings and connection as the control
// panel (framework/database_session.h), but the settings are read from the files only once per web
// application and then kept in the host's application state.
//
//   if (!wap::OpenDB()) return false;   // "OpenDB():<message>" written, response ended
//
// Application values: strDBName, strDBServer, strDBUser, strDBPwd (the four settings) and
// Const_ScriptFileSystem (the constant of that name in "\inc\fso.asp"). They are filled by the first
// request that finds strDBName empty; a later change to conn.asp takes effect when the application
// state is emptied. Two first requests at once both write the same values; no lock is needed.
#pragma once

namespace velmora::wap {

// Fills CurrentPage().settings from the application cache, or from conn.asp and "\inc\fso.asp"
// (then caching them). Throws velmora::Error when a file cannot be read; when only fso.asp fails the
// four settings are already cached.
void ReadConnSettings();

// ReadConnSettings, the connection string, and Open on CurrentPage().connection (created when
// missing). A failing open writes "OpenDB():" and the provider's message, ends the response and
// returns false. Errors of ReadConnSettings are not caught.
bool OpenDB();

}  // namespace velmora::wap
