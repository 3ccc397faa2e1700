/*
 * Turns an Installation, a PageCall or a PageReply into bytes and back. Writer appends the fields
 * one after another and Reader takes them off in the same order. The bytes hold no field names,
 * tags or version, so each encoder and its decoder must list the same fields in the same order and
 * form, and both processes must agree on that list. A field added to one side alone shifts
 * everything behind it.
 */
#include "server/workers/page_exchange.h"

#include "platform/error.h"

namespace velmora {
namespace {

// Fields in a fixed order: numbers as 8 little-endian bytes, texts as their length then their bytes.
class Writer {
 public:
  // 258 becomes the bytes 02 01 followed by six zeros. Negative values survive as well: -1 is cast
  // to 64 one-bits by the encoder, and the decoder's cast to int makes it -1 again.
  Writer& Number(uint64_t n) {
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>((n >> (8 * i)) & 0xff);
    return *this;
  }
  // The length comes first, so a text may hold any byte, NUL included; "ab" takes 10 bytes.
  Writer& Text(std::string_view text) {
    Number(text.size());
    out_.append(text);
    return *this;
  }
  Writer& Pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Number(pairs.size());
    for (const auto& [a, b] : pairs) Text(a).Text(b);
    return *this;
  }
  Writer& Texts(const std::vector<std::string>& texts) {
    Number(texts.size());
    for (const std::string& t : texts) Text(t);
    return *this;
  }
  // Moves the buffer out, so it is the last call on a Writer.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Keeps a view, not a copy: the bytes must outlive the Reader. at_ moves only after Need has
// passed, so it never exceeds in_.size() and the subtractions below cannot wrap.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  uint64_t Number() {
    Need(8);
    uint64_t n = 0;
    // The cast to unsigned char prevents sign extension: a byte of 0x80 or more would otherwise
    // set all the higher bits of n.
    for (int i = 0; i < 8; ++i) n |= static_cast<uint64_t>(static_cast<unsigned char>(in_[at_ + i])) << (8 * i);
    at_ += 8;
    return n;
  }
  std::string Text() {
    uint64_t size = Number();
    Need(size);
    std::string text(in_.substr(at_, size));
    at_ += size;
    return text;
  }
  std::vector<std::pair<std::string, std::string>> Pairs() {
    uint64_t count = Number();
    NeedItems(count, 16);  // each pair has two lengths at least
    std::vector<std::pair<std::string, std::string>> pairs;
    // Reached only after NeedItems, so a damaged count cannot reserve room for more pairs than the
    // remaining bytes could hold.
    pairs.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      // The first text is read in a statement of its own because the order in which function
      // arguments are evaluated is not fixed; two Text() calls in one argument list could swap
      // name and value.
      std::string a = Text();
      pairs.emplace_back(std::move(a), Text());
    }
    return pairs;
  }
  std::vector<std::string> Texts() {
    uint64_t count = Number();
    // Even an empty text takes the 8 bytes of its length.
    NeedItems(count, 8);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uint64_t i = 0; i < count; ++i) texts.push_back(Text());
    return texts;
  }
  // Leftover bytes mean that the two sides disagree about the fields, even though each single read
  // succeeded.
  void End() const {
    if (at_ != in_.size()) Fail();
  }

 private:
  void Need(uint64_t size) const {
    // Compared with what is left instead of adding to at_, since a huge damaged size could
    // overflow the sum. With 20 bytes and at_ at 8, a size of 12 passes and 13 fails.
    if (size > in_.size() - at_) Fail();
  }
  // Room for `count` items of at least `size` bytes each (checked without multiplying, which a damaged
  // count could overflow).
  void NeedItems(uint64_t count, uint64_t size) const {
    // With 40 bytes left and items of 16 bytes, 40 / 16 gives 2, so a count of 3 fails.
    if (count > (in_.size() - at_) / size) Fail();
  }
  [[noreturn]] static void Fail() { throw Error(err::kTypeMismatch, "a page worker message is damaged"); }

  std::string_view in_;
  size_t at_ = 0;
};

}  // namespace

// The order here is the format. A new setting needs its line at the same place in
// DecodeInstallation, and a number must not be read as a text or the reverse.
std::string EncodeInstallation(const Installation& i) {
  Writer w;
  w.Text(i.web_root.string()).Text(i.data_dir.string()).Text(i.library_dir.string()).Text(i.config_file.string());
  // The code page travels as its name, from which the decoder builds it again with
  // CodePage::FromName.
  w.Text(i.code_page.name()).Text(i.domain).Text(i.listen).Number(static_cast<uint64_t>(i.session_timeout_minutes));
  w.Text(i.db_user).Text(i.db_password).Number(i.max_body_bytes).Number(i.max_header_bytes);
  w.Number(static_cast<uint64_t>(i.page_time_limit_ms));
  w.Text(i.mail.sender).Text(i.mail.subject).Text(i.mail.body).Text(i.mail.server).Text(i.mail.user);
  w.Text(i.mail.password).Texts(i.member_page_progids);
  w.Texts(i.host_names).Text(i.site_suffix);
  w.Text(i.tls_listen).Text(i.tls_certificate.string()).Text(i.tls_key.string()).Text(i.acme_directory);
  w.Text(i.acme_email).Text(i.acme_ca_file.string()).Number(static_cast<uint64_t>(i.acme_orders_per_hour));
  w.Number(static_cast<uint64_t>(i.hsts_max_age)).Texts(i.trusted_proxies);
  w.Number(static_cast<uint64_t>(i.member_workers)).Number(static_cast<uint64_t>(i.workers_per_member));
  w.Number(i.member_queue).Number(static_cast<uint64_t>(i.member_penalty_stops));
  w.Number(static_cast<uint64_t>(i.member_penalty_seconds)).Number(static_cast<uint64_t>(i.visit_flush_ms));
  std::vector<std::string> reminder_days;
  // Writer has no list of numbers, so the days go as decimal texts: 30 is sent as "30" and read
  // back with std::stoi.
  for (int days : i.daily.reminder_days) reminder_days.push_back(std::to_string(days));
  w.Number(i.daily.builtin ? 1 : 0).Number(static_cast<uint64_t>(i.daily.run_hour)).Texts(reminder_days);
  w.Number(static_cast<uint64_t>(i.daily.grace_days)).Number(static_cast<uint64_t>(i.daily.retention_days));
  w.Number(static_cast<uint64_t>(i.daily.archive_days));
  w.Number(static_cast<uint64_t>(i.backup.hour)).Text(i.backup.dir.string());
  w.Number(static_cast<uint64_t>(i.backup.keep_daily)).Number(static_cast<uint64_t>(i.backup.keep_weekly));
  w.Texts(i.metrics_allow).Text(i.log_format);
  w.Text(i.contact);
  return w.Take();
}

Installation DecodeInstallation(std::string_view bytes) {
  Reader r(bytes);
  Installation i;
  i.web_root = r.Text();
  i.data_dir = r.Text();
  i.library_dir = r.Text();
  i.config_file = r.Text();
  i.code_page = CodePage::FromName(r.Text());
  i.domain = r.Text();
  i.listen = r.Text();
  i.session_timeout_minutes = static_cast<int>(r.Number());
  i.db_user = r.Text();
  i.db_password = r.Text();
  i.max_body_bytes = r.Number();
  i.max_header_bytes = r.Number();
  i.page_time_limit_ms = static_cast<int64_t>(r.Number());
  i.mail.sender = r.Text();
  i.mail.subject = r.Text();
  i.mail.body = r.Text();
  i.mail.server = r.Text();
  i.mail.user = r.Text();
  i.mail.password = r.Text();
  i.member_page_progids = r.Texts();
  i.host_names = r.Texts();
  i.site_suffix = r.Text();
  i.tls_listen = r.Text();
  i.tls_certificate = r.Text();
  i.tls_key = r.Text();
  i.acme_directory = r.Text();
  i.acme_email = r.Text();
  i.acme_ca_file = r.Text();
  i.acme_orders_per_hour = static_cast<int>(r.Number());
  i.hsts_max_age = static_cast<int64_t>(r.Number());
  i.trusted_proxies = r.Texts();
  i.member_workers = static_cast<int>(r.Number());
  i.workers_per_member = static_cast<int>(r.Number());
  i.member_queue = r.Number();
  i.member_penalty_stops = static_cast<int>(r.Number());
  i.member_penalty_seconds = static_cast<int>(r.Number());
  i.visit_flush_ms = static_cast<int>(r.Number());
  i.daily.builtin = r.Number() != 0;
  i.daily.run_hour = static_cast<int>(r.Number());
  // Emptied first, so that the days received replace any that a new Installation starts with
  // instead of being added to them.
  i.daily.reminder_days.clear();
  for (const std::string& days : r.Texts()) i.daily.reminder_days.push_back(std::stoi(days));
  i.daily.grace_days = static_cast<int>(r.Number());
  i.daily.retention_days = static_cast<int>(r.Number());
  i.daily.archive_days = static_cast<int>(r.Number());
  i.backup.hour = static_cast<int>(r.Number());
  i.backup.dir = r.Text();
  i.backup.keep_daily = static_cast<int>(r.Number());
  i.backup.keep_weekly = static_cast<int>(r.Number());
  i.metrics_allow = r.Texts();
  i.log_format = r.Text();
  i.contact = r.Text();
  r.End();
  return i;
}

std::string EncodeCall(const PageCall& c) {
  Writer w;
  w.Text(c.raw.method).Text(c.raw.path).Text(c.raw.query).Text(c.raw.body).Pairs(c.raw.headers);
  w.Text(c.raw.remote_addr).Text(c.raw.server_name).Text(c.raw.server_port).Number(c.raw.https ? 1 : 0).Text(c.file);
  // Passing through uint32_t keeps the upper half zero: -5 is sent as 4294967291, and DecodeCall
  // narrows it back through the same type to -5.
  w.Text(c.session_id).Number(static_cast<uint32_t>(c.session_number)).Text(c.session_values);
  w.Text(c.request_token).Text(c.login_name);
  // A flag goes ahead of the optional text, so that an application text that is present but empty
  // differs from none at all.
  w.Number(c.application ? 1 : 0);
  if (c.application) w.Text(*c.application);
  return w.Take();
}

PageCall DecodeCall(std::string_view bytes) {
  Reader r(bytes);
  PageCall c;
  c.raw.method = r.Text();
  c.raw.path = r.Text();
  c.raw.query = r.Text();
  c.raw.body = r.Text();
  c.raw.headers = r.Pairs();
  c.raw.remote_addr = r.Text();
  c.raw.server_name = r.Text();
  c.raw.server_port = r.Text();
  c.raw.https = r.Number() != 0;
  c.file = r.Text();
  c.session_id = r.Text();
  c.session_number = static_cast<int32_t>(static_cast<uint32_t>(r.Number()));
  c.session_values = r.Text();
  c.request_token = r.Text();
  c.login_name = r.Text();
  // The text is read only when the flag says it was written; otherwise application stays unset and
  // the next read stands at the end.
  if (r.Number() != 0) c.application = r.Text();
  r.End();
  return c;
}

// An open file cannot travel as bytes: the reply says only that there is one and how long it is,
// and the descriptor has to be passed beside the message.
std::string EncodeReply(const PageReply& p) {
  Writer w;
  w.Number(static_cast<uint64_t>(p.answer.status)).Pairs(p.answer.headers).Text(p.answer.body);
  w.Number(p.has_file ? 1 : 0).Number(p.answer.file_length);
  w.Number(p.session_abandoned ? 1 : 0).Text(p.session_values).Text(p.request_token);
  w.Text(p.application_set).Texts(p.application_removed).Pairs(p.log_lines);
  // backup_body belongs to the answer but is written after the log lines, apart from the answer's
  // other fields; DecodeReply reads it at the same late place.
  w.Number(p.answer.backup_body ? 1 : 0);
  w.Number(p.mails_sent).Number(p.mails_failed);
  return w.Take();
}

PageReply DecodeReply(std::string_view bytes) {
  Reader r(bytes);
  PageReply p;
  p.answer.status = static_cast<int>(r.Number());
  p.answer.headers = r.Pairs();
  p.answer.body = r.Text();
  p.has_file = r.Number() != 0;
  p.answer.file_length = r.Number();
  p.session_abandoned = r.Number() != 0;
  p.session_values = r.Text();
  p.request_token = r.Text();
  p.application_set = r.Text();
  p.application_removed = r.Texts();
  p.log_lines = r.Pairs();
  p.answer.backup_body = r.Number() != 0;
  p.mails_sent = r.Number();
  p.mails_failed = r.Number();
  // Runs after the last field, so a reply with bytes to spare throws instead of being returned.
  r.End();
  return p;
}

}  // namespace velmora
