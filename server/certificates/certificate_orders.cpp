/*
 * Runs one thread that looks at each wanted name in rounds and orders a certificate when the
 * stored one is missing or close to its end. Run repeats Round, which drops unwanted names, passes
 * the others to Look and then writes state.tsv. Look decides from the stored certificate, the
 * retry time, the hourly limit and the lease, in that order, before it calls the ACME client. The
 * mutex guards the tracks and the two flags shared with callers of States, Wake and Stop; it is
 * not held during an order or a database write.
 */
#include "server/certificates/certificate_orders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "server/tls/tls_certificate.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty string, not an error, so a name without a
// certificate takes the same path as one with a certificate.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written whole or not at all: a reader on another host never sees half a file.
void WriteAtomically(const fs::path& path, const std::string& text, mode_t mode) {
  // The temporary file lies in the target's own folder because rename replaces a file in one step
  // only within a file system.
  fs::path temp = path;
  temp += ".tmp." + std::to_string(getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The sync comes before the rename, so the final name does not point to data that has yet to
  // reach the disk. A short write counts as a failure too.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path.string());
  }
}

// A name fit for a file name and for an order: letters, digits, "-", "." (no "..", no leading dot).
bool IsOrderableName(const std::string& name) {
  // 253 characters is the longest a DNS name can be in text form. Upper-case letters, "*" and "/"
  // fail the loop below, so a name cannot lead out of the folder when it becomes a file name.
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

// Tabs and line breaks inside an error text would split a row of state.tsv, so they become spaces.
std::string Clean(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

CertificateOrders::CertificateOrders(CertificateOrderSettings settings, const CertificateNames& names,
                                     RequestLog& log, Stored stored)
    : settings_(std::move(settings)), names_(names), log_(log), stored_(std::move(stored)) {}

CertificateOrders::~CertificateOrders() { Stop(); }

void CertificateOrders::Start() {
  // Creates the settings folder as well, as the parent of the challenge folder; the account key is
  // written there next, and the client needs the signer made from it.
  fs::create_directories(challenge_folder());
  ::chmod(settings_.folder.c_str(), 0700);
  signer_ = std::make_unique<AcmeSigner>(AcmeSigner::LoadOrCreate(settings_.folder / "account.key"));
  client_ = std::make_unique<AcmeClient>(settings_.acme, *signer_);
  thread_ = std::thread([this] { Run(); });
}

void CertificateOrders::Stop() {
  {
    // The flag changes under the mutex so that the thread cannot miss it between testing the
    // condition and going to sleep. The join waits for an order in progress to end.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CertificateOrders::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag outlasts the notification: a Wake during a round makes the next wait return at
    // once, so a name bound in the meantime is looked at without the full interval.
    woken_ = true;
  }
  wake_.notify_all();
}

std::vector<CertificateState> CertificateOrders::States() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CertificateState> states;
  for (const auto& [name, track] : tracks_) states.push_back(track.state);
  return states;
}

void CertificateOrders::Run() {
  for (;;) {
    try {
      Round();
    } catch (const std::exception& e) {
      // A failed round is logged and the thread lives on; the next round comes after the usual
      // wait.
      log_.Error(std::string("certificate orders: ") + e.what());
    }
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, settings_.check_interval, [this] { return stopping_ || woken_; });
    if (stopping_) return;
    woken_ = false;
  }
}

void CertificateOrders::Round() {
  std::set<std::string> wanted;
  for (const std::string& name : names_.Names()) {
    if (IsOrderableName(name)) wanted.insert(name);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A name that is no longer wanted loses its state and its retry delay, so it starts afresh if
    // it is bound again.
    for (auto it = tracks_.begin(); it != tracks_.end();) {
      it = wanted.count(it->first) ? std::next(it) : tracks_.erase(it);
    }
  }
  for (const std::string& name : wanted) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    Look(name);
  }
  WriteStates();
  // Called even when this host ordered nothing, since another host may have put a new certificate
  // into the shared folder.
  if (stored_) stored_();
}

void CertificateOrders::Look(const std::string& name) {
  const std::time_t now = std::time(nullptr);
  const std::time_t valid_until = CertificateNotAfter(ReadAll(settings_.folder / (name + ".crt")));
  // With 30 days of renew_before, a certificate that ends in 31 days is left alone and one that
  // ends in 29 days is renewed.
  if (valid_until > now + settings_.renew_before.count()) {
    Update(name, "valid", valid_until, "");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& track = tracks_[name];
    if (Clock::now() < track.next_try) return;
  }
  // The limit counts over a sliding hour. Times are appended in order, so the expired ones are all
  // at the front.
  const auto hour_ago = Clock::now() - std::chrono::hours(1);
  while (!recent_orders_.empty() && recent_orders_.front() < hour_ago) recent_orders_.pop_front();
  if (static_cast<int>(recent_orders_.size()) >= settings_.orders_per_hour) {
    Update(name, valid_until > now ? "valid" : "pending", valid_until,
           "waiting: at most " + std::to_string(settings_.orders_per_hour) + " certificate orders an hour");
    return;
  }
  // Another host orders this name: its certificate arrives in the shared folder.
  if (!TakeLease(name)) return;
  // Counted before the order starts, so failed orders use up the hourly limit as well.
  recent_orders_.push_back(Clock::now());
  Update(name, valid_until > now ? "valid" : "pending", valid_until, "");
  const fs::path challenges = challenge_folder();
  try {
    // The client publishes each challenge through the first callback, as a file named after the
    // token, and takes it away through the second.
    IssuedCertificate issued = client_->Issue(
        name,
        [&](const std::string& token, const std::string& key_authorization) {
          WriteAtomically(challenges / token, key_authorization, 0644);
        },
        [&](const std::string& token) { ::unlink((challenges / token).c_str()); });
    Store(name, issued);
    const std::time_t until = CertificateNotAfter(issued.chain_pem);
    log_.Info("certificate issued for " + name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Clears the backoff, so a later failure starts again at first_retry.
      tracks_[name].delay = std::chrono::seconds(0);
    }
    Update(name, "valid", until, "");
    if (stored_) stored_();
  } catch (const std::exception& e) {
    log_.Error("certificate for " + name + " not issued: " + e.what());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Track& track = tracks_[name];
      // With the default settings the delays run 60, 120, 240 seconds and so on up to 61440; the
      // next doubling, 122880, is cut to 86400.
      track.delay = track.delay.count() == 0 ? settings_.first_retry : std::min(track.delay * 2, settings_.max_retry);
      track.next_try = Clock::now() + track.delay;
    }
    // A failed renewal leaves the name "valid" while the old certificate still runs; only the
    // error text shows the failure.
    Update(name, valid_until > now ? "valid" : "failed", valid_until, e.what());
  }
  GiveBackLease(name);
}

void CertificateOrders::GiveBackLease(const std::string& name) {
  if (ledger_) {
    try {
      ledger_->GiveBack(name);
    } catch (const std::exception& e) {
      // The row ends by itself after lease_time.
      log_.Error("certificate orders: the lease of " + name + " could not be given back: " + e.what());
    }
    return;
  }
  ::unlink((settings_.folder / (name + ".lease")).c_str());
}

bool CertificateOrders::TakeLease(const std::string& name) {
  if (ledger_) return ledger_->TakeLease(name, settings_.lease_time);
  const fs::path lease = settings_.folder / (name + ".lease");
  // The second attempt is for the case where the first one removed an expired lease file. O_EXCL
  // still lets only one host create the new file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(lease.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      std::string holder = std::to_string(getpid()) + "\n";
      ::write(fd, holder.data(), holder.size());
      ::close(fd);
      return true;
    }
    struct stat info {};
    // A lease left by a host that died while ordering ends after lease_time.
    if (::stat(lease.c_str(), &info) == 0 && std::time(nullptr) - info.st_mtime > settings_.lease_time.count()) {
      ::unlink(lease.c_str());
      continue;
    }
    return false;
  }
  return false;
}

void CertificateOrders::Store(const std::string& name, const IssuedCertificate& issued) {
  // The key first: a reader finding the new chain finds its key.
  WriteAtomically(settings_.folder / (name + ".key"), issued.key_pem, 0600);
  WriteAtomically(settings_.folder / (name + ".crt"), issued.chain_pem, 0644);
}

void CertificateOrders::Update(const std::string& name, const std::string& state, std::time_t valid_until,
                               const std::string& error) {
  // The state is copied under the lock and written after its release, so States and Wake do not
  // wait for the database.
  CertificateState copy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    CertificateState& s = tracks_[name].state;
    // The time of the update is left out of the comparison, as it differs from round to round. A
    // new track has an empty name and so counts as changed.
    const bool same = s.name == name && s.state == state && s.valid_until == valid_until && s.last_error == error;
    s.name = name;
    s.state = state;
    s.valid_until = valid_until;
    s.last_error = error;
    s.updated = std::time(nullptr);
    // A state that did not change is not written again each round.
    if (same || !ledger_) return;
    copy = s;
  }
  try {
    ledger_->Write(copy);
  } catch (const std::exception& e) {
    log_.Error("certificate orders: the state of " + name + " could not be written to the database: " + e.what());
  }
}

void CertificateOrders::WriteStates() {
  std::string text = "name\tstate\tvalid_until\tlast_error\tupdated\n";
  for (const CertificateState& s : States()) {
    text += s.name + "\t" + s.state + "\t" + std::to_string(s.valid_until) + "\t" + Clean(s.last_error) + "\t" +
            std::to_string(s.updated) + "\n";
  }
  WriteAtomically(settings_.folder / "state.tsv", text, 0644);
}

}  // namespace velmora
