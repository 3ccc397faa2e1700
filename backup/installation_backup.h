// InstallationBackup: one archive (tar.gz) of an installation, and putting it back.
//
// The archive holds, in this order:
//   velmora-backup   what the archive is: "velmora backup 1" and the kind of database
//   velmora.conf     the configuration (with the database and mail passwords), when it is known
//   www/...          the web root, conn.asp included (symbolic links are left out)
//   data/...         the data folder: every SQLite database ("*.db") as a consistent snapshot taken
//                    with SQLite's online backup while pages go on writing (never a copy of the live
//                    file; "-wal", "-shm" and "-journal" files and the server's lock file are left
//                    out), other files as they are
//   data/<D>.pgdump  for a PostgreSQL installation (the web root's conn.asp names a server other
//                    than "sqlite" or "(local)"): pg_dump of database D in its custom format. Host and
//                    port come from conn.asp's server in any form it takes (postgres_address.h) and
//                    go to pg_dump and pg_restore as --host and --port, run without a shell; the
//                    password goes through the environment (PGPASSWORD), never on a command line
// It holds the installation's secrets and is written readable by its owner only (0600). The archive
// is written as it is made, so that it can go straight to a download: the dump waits in a file
// without a name and each SQLite snapshot has a name only while it is taken (in a private folder of
// the system's temporary folder), so nothing of a backup stays behind when the writing stops midway.
//
//   WriteBackupFile(Installation::Load("/srv/velmora/velmora.conf"), "/root/velmora.tar.gz", false);
//   RestoreBackup("/root/velmora.tar.gz", "/srv/new", {}, false);
//   // -> /srv/new/www, /srv/new/data (0700, files 0600), /srv/new/velmora.conf (0600)
//
// Restore refuses a target that already holds an installation (a non-empty www/ or data/, or the
// configuration file) unless `force`, and refuses while a server serves the target's data folder (or
// the one the configuration file names; see serving_lock.h). It reads the whole archive once before
// writing anything and refuses one that holds a name twice. Then it unpacks into a folder beside them first and swaps the
// folders in only when everything was read (and, for PostgreSQL, loaded with pg_restore), so a
// failing restore leaves the target as it was. Files and folders get the modes they had; the data
// folder, its files, conn.asp and the configuration are made private whatever the archive says.
// The restored configuration names the restored folders: relatively ("www", "data") in
// <target>/velmora.conf, absolutely in a configuration file elsewhere.
//
// Failure: throws velmora::Error: kFileAlreadyExists (an archive file or an installation that is
// there, without replace/force), kPermissionDenied (an archive file inside the web root or the data
// folder, a server running on the installation to restore), kDatabase (a snapshot, pg_dump or pg_restore that fails, with the
// tool's message), kInvalidProcedureCall (an archive that is no backup of this program), file errors.
// Thread-safety: calls on different installations may run at once; a restore needs the server of
// the target stopped (and checks that it is).
#pragma once

#include <filesystem>
#include <string>

#include "platform/installation.h"

namespace velmora {

// Writes the archive into `fd` (open for writing; taken and closed).
void WriteBackup(const Installation& installation, int fd);

// Writes the archive to `archive`, created 0600. An existing file is refused unless `replace`; it is
// then replaced only when the new archive is complete. A file inside the web root or the data folder
// (links followed) is refused before anything is written.
void WriteBackupFile(const Installation& installation, const std::filesystem::path& archive, bool replace);

// `config_file` empty: <target>/velmora.conf.
void RestoreBackup(const std::filesystem::path& archive, const std::filesystem::path& target,
                   const std::filesystem::path& config_file, bool force);

// The kind of database an installation's conn.asp names: "sqlite" for the embedded one, else
// "postgresql". Exposed for tests.
std::string BackupDatabaseKind(const std::filesystem::path& web_root);

}  // namespace velmora
