/*
 * Provides a PostgreSQL server for the tests of one program: one named by an environment variable,
 * or else one it creates in a temporary folder and starts itself. The first Get() does the work
 * and later calls return its result, null if it failed, with the cause in SkipReason(). Start()
 * also builds a template database with the schema, which NewDatabase() copies, while
 * NewEmptyDatabase() makes one without it. Administrative statements run on short connections of
 * their own. A test environment stops the server after the last test.
 */
#include "tests/support/postgres_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/database/connection.h"
#include "platform/database/postgres_backend.h"
#include "platform/database/schema.h"
#include "platform/error.h"

namespace velmora::testing {
namespace {

constexpr const char* kUser = "velmora";
constexpr const char* kPassword = "velmora-test-password";

// The shared state sits in functions with static locals, so it is created on first use and does
// not depend on the order in which the program's globals are initialized.
std::mutex& GlobalMutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<PostgresServer>& Instance() {
  static std::unique_ptr<PostgresServer> server;
  return server;
}
std::string& Reason() {
  static std::string reason;
  return reason;
}
// Set before the one attempt to start, so a failure is remembered too and later tests skip at once
// instead of trying again.
bool& Tried() {
  static bool tried = false;
  return tried;
}

// Binding to port 0 makes the system choose a free port, which getsockname() then reports. The
// socket is closed before returning, so nothing reserves the port and it should be used right
// away.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Keeps a path or an option list together as one shell word. Nothing is escaped, so s must not
// contain a single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Stops the server when the program's tests are over.
class StopAtEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    if (Instance()) Instance()->Stop();
  }
};
// Registered while globals are initialized, before the tests run, so a program needs no call of
// its own. gtest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const kStopAtEnd = ::testing::AddGlobalTestEnvironment(new StopAtEnd);

}  // namespace

PostgresServer* PostgresServer::Get() {
#ifndef VELMORA_HAVE_POSTGRESQL
  Reason() = "built without libpq";
  return nullptr;
#else
  std::lock_guard<std::mutex> lock(GlobalMutex());
  if (Tried()) return Instance().get();
  Tried() = true;
  std::unique_ptr<PostgresServer> server(new PostgresServer());
  try {
    server->Start();
    // Stored only once Start() is through, template included, so other callers never get a
    // half-ready server. If Start() throws, server still owns the object and Stop() removes what
    // was made so far.
    Instance() = std::move(server);
  } catch (const std::exception& e) {
    Reason() = e.what();
    server->Stop();
  }
  return Instance().get();
#endif
}

const std::string& PostgresServer::SkipReason() { return Reason(); }

void PostgresServer::Start() {
  if (const char* url = std::getenv("VELMORA_TEST_PG_URL"); url != nullptr && *url != '\0') {
    // folder_ stays empty on this path, and that is how Stop() knows the server is not its own to
    // shut down.
    admin_ = internal::ParseDatabaseUrl(url);
  } else {
    const char* bin = std::getenv("VELMORA_PG_BIN");
    bin_ = bin != nullptr && *bin != '\0' ? bin : "/usr/lib/postgresql/15/bin";
    if (!std::filesystem::exists(bin_ + "/initdb") || !std::filesystem::exists(bin_ + "/pg_ctl")) {
      throw std::runtime_error("no PostgreSQL server programs in " + bin_ + " (install the postgresql package)");
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-pg-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    {
      // The inner block closes the stream, which puts the password on disk before initdb reads it.
      std::ofstream pw(folder_ + "/pwfile");
      pw << kPassword << "\n";
    }
    // PostgreSQL refuses to run as root, so the commands below then run as nobody. That user must
    // own the folder, which mkdtemp() opened to its creator alone, and the password file; the
    // empty string in the list stands for the folder itself.
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) throw std::runtime_error("no user nobody to run the server as");
      for (const char* p : {"", "/pwfile"}) {
        if (::chown((folder_ + p).c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
          throw std::runtime_error("cannot give the server folder to nobody");
        }
      }
      run_as_ = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" + std::to_string(nobody->pw_gid) +
                " --clear-groups -- ";
    }
    Run(run_as_ + bin_ + "/initdb -D " + Quote(folder_ + "/data") + " -U " + kUser + " --pwfile=" +
        Quote(folder_ + "/pwfile") + " --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync --no-instructions > " +
        Quote(folder_ + "/initdb.log") + " 2>&1");
    const int port = FreePort();
    // With -w, pg_ctl returns once the server is ready, or fails after 60 seconds, so Admin() can
    // connect right afterwards. Syncing to disk is switched off for speed, since the data does not
    // outlive the tests.
    Run(run_as_ + bin_ + "/pg_ctl -D " + Quote(folder_ + "/data") + " -l " + Quote(folder_ + "/data/server.log") +
        " -w -t 60 -o " +
        Quote("-p " + std::to_string(port) + " -k " + folder_ +
              " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
              " -c max_connections=300") +
        " start > " + Quote(folder_ + "/pg_ctl.log") + " 2>&1");
    running_ = true;
    admin_.server = "127.0.0.1," + std::to_string(port);
    admin_.database = "postgres";
    admin_.user = kUser;
    admin_.password = kPassword;
  }
  // The process id keeps test programs apart that share one server at the same time. An earlier
  // program may have had the same id and left its template behind, hence the DROP first.
  template_ = "velmora_template_" + std::to_string(::getpid());
  Admin("DROP DATABASE IF EXISTS " + template_);
  Admin("CREATE DATABASE " + template_);
  CreateServerDatabase(ConnectionString(template_));
}

// Connects to the administrative database, not to the one the statement names, because PostgreSQL
// cannot drop the database a connection is using.
void PostgresServer::Admin(const std::string& sql) {
  auto db = internal::PostgresBackend::Connect(admin_);
  db->RunScript(sql);
}

std::string PostgresServer::NewDatabase() {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = "velmora_t" + std::to_string(::getpid()) + "_" + std::to_string(++serial_);
  }
  // Copies of one template may not be made at the same moment by several threads.
  std::lock_guard<std::mutex> lock(mutex_);
  Admin("CREATE DATABASE " + name + " TEMPLATE " + template_);
  return name;
}

std::string PostgresServer::NewEmptyDatabase() {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = "velmora_e" + std::to_string(::getpid()) + "_" + std::to_string(++serial_);
  }
  Admin("CREATE DATABASE " + name);
  return name;
}

// FORCE ends connections still open to the database, such as those of a host that did not stop.
// Errors of the database are swallowed because this also runs during clean-up and from the
// destructor.
void PostgresServer::DropDatabase(const std::string& name) {
  try {
    Admin("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  } catch (const Error&) {
    // Left for the end of the server.
  }
}

// Copies the administrative settings and changes just the database, so tests log in as the same
// user on either kind of server.
std::string PostgresServer::ConnectionString(const std::string& database) const {
  internal::ConnectionSettings settings = admin_;
  settings.database = database;
  return internal::FormatConnectionString(settings);
}

std::string PostgresServer::Url(const std::string& database) const {
  const internal::ServerAddress a = internal::ParseServerAddress(admin_.server);
  return "postgresql://" + admin_.user + ":" + admin_.password + "@" + a.host + (a.port.empty() ? "" : ":" + a.port) +
         "/" + database;
}

void PostgresServer::Stop() {
  if (folder_.empty()) {
    if (!template_.empty()) DropDatabase(template_);
    template_.clear();
    return;
  }
  if (running_) {
    // An immediate stop skips the orderly shutdown, which is fine as the data is deleted next. It
    // must finish first, or the server would still be writing into the folder while it is removed.
    std::system((run_as_ + bin_ + "/pg_ctl -D " + Quote(folder_ + "/data") + " -m immediate -w stop > /dev/null 2>&1")
                    .c_str());
    running_ = false;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
  folder_.clear();
}

PostgresServer::~PostgresServer() { Stop(); }

}  // namespace velmora::testing
