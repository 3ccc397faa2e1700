/*
 * Builds a mail from a template and passes it to MailSender. The template is the installation's
 * own file if there is one, else the built-in text. Carriage returns are dropped, the subject is
 * split from the body, and only then are the placeholders filled in, so the split depends on the
 * template alone.
 */
#include "daily/daily_mail.h"

#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "platform/mail_sender.h"

namespace velmora {

namespace {

const std::map<std::string, std::string>& BuiltInTexts() {
  static const std::map<std::string, std::string> texts = {
      {"reminder",
       "Subject: 您的网站将在{days}天后到期\n\n"
       "{name}，您好：\n\n您的网站使用期限至 {end}，还有 {days} 天。\n"
       "续期一年的费用为 {price} 元，您目前的余额为 {balance} 元。\n"
       "请登录控制面板 {domain} 续期。\n"},
      {"renewal_short",
       "Subject: 您的网站未能自动续期\n\n"
       "{name}，您好：\n\n您的网站使用期限至 {end}。自动续期一年需要 {price} 元，"
       "您的余额 {balance} 元不足，未能续期。\n请充值后在控制面板 {domain} 首页续期。\n"},
      {"summary",
       "Subject: 每日处理报告 {date}\n\n"
       "{name}，您好：\n\n今天的每日处理：\n\n{list}\n"},
  };
  return texts;
}

std::string Replace(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    const std::string mark = "{" + key + "}";
    // The search goes on after the inserted value, so a value that contains its own placeholder
    // does not loop forever. A placeholder without a value stays in the text as it is.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

}  // namespace

MailText LoadMailText(const Installation& installation, const std::string& name,
                      const std::map<std::string, std::string>& values) {
  const std::filesystem::path file = installation.web_root.parent_path() / "mail" / (name + ".txt");
  std::string text;
  if (std::filesystem::exists(file)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error(err::kPermissionDenied, "cannot read " + file.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = installation.code_page.Decode(bytes.str());
  } else {
    auto found = BuiltInTexts().find(name);
    if (found == BuiltInTexts().end()) throw Error(err::kFileNotFound, "no mail text " + name);
    text = found->second;
  }
  std::string normalised;
  for (char c : text) {
    if (c != '\r') normalised += c;
  }
  MailText mail;
  std::string body = normalised;
  // A template without this first line is all body, and the subject stays empty.
  if (normalised.rfind("Subject:", 0) == 0) {
    const size_t end = normalised.find('\n');
    // 8 is the length of "Subject:". In "Subject: Hello" the line ends at 14, so the 6 characters
    // " Hello" are taken and the space is trimmed below.
    mail.subject = normalised.substr(8, end == std::string::npos ? std::string::npos : end - 8);
    body = end == std::string::npos ? "" : normalised.substr(end + 1);
    // Removes only the one separating blank line; further blank lines belong to the body.
    if (!body.empty() && body.front() == '\n') body.erase(0, 1);
  }
  const size_t first = mail.subject.find_first_not_of(' ');
  mail.subject = first == std::string::npos ? "" : mail.subject.substr(first);
  mail.subject = Replace(mail.subject, values);
  mail.body = Replace(body, values);
  return mail;
}

void SendDailyMail(const Installation& installation, const std::string& to, const MailText& text, MailTally* tally) {
  const MailSettings& settings = installation.mail;
  MailMessage message;
  message.from = settings.sender;
  message.to = to;
  message.subject = text.subject;
  // The plain text travels in html_body; the content type set below declares it as text/plain.
  message.html_body = text.body;
  message.priority = 3;
  message.charset = "gb2312";
  message.content_type = "text/plain";
  MailSender(settings.server, settings.user, settings.password, tally).Send(message);
}

}  // namespace velmora
