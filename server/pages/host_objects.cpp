/*
 * Wraps a page's request, response, session, application and server in Dispatch objects that a
 * script calls by name. Methods arrive in Invoke, property reads in GetProperty and writes in
 * SetProperty; names are compared without regard to case, and an unknown one ends in ThrowUnknown.
 * The wrappers hold references into the page and a plain pointer to its policy, so both must
 * outlive them. A null policy restricts nothing. Where a policy forbids a call, Refuse ends the
 * response and throws before the call has any effect.
 */
#include "server/pages/host_objects.h"

#include <cctype>

#include "platform/error.h"

namespace velmora {
namespace {

// Decides whether a key is a position or a name. The type counts, not the content: the text "2" is
// looked up as a name.
bool IsNumber(const Variant& v) {
  VarType t = v.type();
  return t == VarType::kInteger || t == VarType::kLong || t == VarType::kDouble || t == VarType::kCurrency;
}

// Index i (1-based) into a list of n entries; throws kInvalidProcedureCall outside it.
size_t OneBasedIndex(const Variant& v, size_t n, std::string_view what) {
  int32_t i = v.ToLong();
  // Testing i < 1 first keeps a negative number from being cast to a huge size_t. With n = 3,
  // index 3 gives 2 while 0 and 4 throw; with n = 0 every index throws.
  if (i < 1 || static_cast<size_t>(i) > n) {
    throw Error(err::kInvalidProcedureCall,
                std::string(what) + ": index " + std::to_string(i) + " out of range");
  }
  return static_cast<size_t>(i - 1);
}

// One collection of request fields: Request.QueryString, Request.Form, Request.Cookies.
class FieldsObject : public Dispatch {
 public:
  // Keeps a reference to the request's fields, not a copy. The name also opens the index error
  // messages.
  FieldsObject(const RequestFields& fields, std::string name) : fields_(fields), name_(std::move(name)) {}
  std::string_view TypeName() const override { return name_; }

  Variant Invoke(std::string_view name, Args& args) override {
    if (EqualsIgnoreCase(name, "Item")) {
      // Item without a key gives the whole collection as its raw text.
      if (args.empty()) return Variant(fields_.RawText());
      const Variant& key = args[0];
      if (IsNumber(key)) {
        // A position is turned into a name first, then looked up like any other name. The local
        // list serves both the range check and the access.
        std::vector<std::string> names = fields_.Names();
        return Variant::FromOptional(fields_.Item(names[OneBasedIndex(key, names.size(), name_)]));
      }
      return Variant::FromOptional(fields_.Item(key.TextOrEmpty()));
    }
    if (EqualsIgnoreCase(name, "Key")) {
      std::vector<std::string> names = fields_.Names();
      return Variant(names[OneBasedIndex(Arg(args, 0), names.size(), name_)]);
    }
    ThrowUnknown(name);
  }

  Variant GetProperty(std::string_view name) override {
    // Counts the same list that positions index, so 1 to Count are the valid positions.
    if (EqualsIgnoreCase(name, "Count")) return Variant(static_cast<int32_t>(fields_.Names().size()));
    ThrowUnknown(name);
  }

 private:
  const RequestFields& fields_;
  std::string name_;
};

// Looks variables up by name only. Unlike the field collections it has no positions, so a numeric
// key is used as its text.
class ServerVariablesObject : public Dispatch {
 public:
  explicit ServerVariablesObject(const Request& request) : request_(request) {}
  std::string_view TypeName() const override { return "Request.ServerVariables"; }
  bool HasProperties() const override { return false; }
  Variant Invoke(std::string_view name, Args& args) override {
    if (EqualsIgnoreCase(name, "Item")) return Variant(request_.ServerVariable(Arg(args, 0).TextOrEmpty()));
    ThrowUnknown(name);
  }

 private:
  const Request& request_;
};

// One file of a multipart/form-data body: Request.Files("picture").FileName, .Size, .ContentType.
// The bytes stay with the request; components (velmora.Upload) store them.
class UploadedFileObject : public Dispatch {
 public:
  explicit UploadedFileObject(const UploadedFile& file) : file_(file) {}
  std::string_view TypeName() const override { return "Request.Files.Item"; }
  Variant Invoke(std::string_view name, Args&) override { ThrowUnknown(name); }
  Variant GetProperty(std::string_view name) override {
    if (EqualsIgnoreCase(name, "Name")) return Variant(file_.field);
    if (EqualsIgnoreCase(name, "FileName")) return Variant(file_.file_name);
    // A double holds whole numbers exactly up to 2^53, where a 32-bit integer would overflow at 2
    // GB.
    if (EqualsIgnoreCase(name, "Size")) return Variant(static_cast<double>(file_.bytes.size()));
    if (EqualsIgnoreCase(name, "ContentType")) return Variant(file_.sent_type);
    ThrowUnknown(name);
  }

 private:
  const UploadedFile& file_;
};

// Request.Files: the files of a multipart/form-data body, by field name or 1-based position; an
// absent field gives Null (as Request.Form gives undefined for an absent field).
class FilesObject : public Dispatch {
 public:
  explicit FilesObject(const Request& request) : request_(request) {}
  std::string_view TypeName() const override { return "Request.Files"; }
  Variant Invoke(std::string_view name, Args& args) override {
    if (EqualsIgnoreCase(name, "Item")) {
      const Variant& key = Arg(args, 0);
      const UploadedFile* file = nullptr;
      if (IsNumber(key)) {
        // A position out of range throws, while an unknown field name below leaves a null pointer
        // and gives Null.
        file = &request_.Files()[OneBasedIndex(key, request_.Files().size(), "Request.Files")];
      } else {
        file = request_.File(key.TextOrEmpty());
      }
      if (!file) return Variant::Null();
      // Each lookup makes a new wrapper around the same file, which stays owned by the request.
      return Variant(std::shared_ptr<Dispatch>(std::make_shared<UploadedFileObject>(*file)));
    }
    ThrowUnknown(name);
  }
  Variant GetProperty(std::string_view name) override {
    if (EqualsIgnoreCase(name, "Count")) return Variant(static_cast<int32_t>(request_.Files().size()));
    ThrowUnknown(name);
  }

 private:
  const Request& request_;
};

// Builds its collections once, in the constructor, so repeated reads of Request.Form or
// Request.QueryString give the same object. Item asks the request itself, which chooses where to
// look.
class RequestObject : public Dispatch {
 public:
  explicit RequestObject(Request& request)
      : request_(request),
        query_(std::make_shared<FieldsObject>(request.QueryString(), "Request.QueryString")),
        form_(std::make_shared<FieldsObject>(request.Form(), "Request.Form")),
        cookies_(std::make_shared<FieldsObject>(request.Cookies(), "Request.Cookies")),
        variables_(std::make_shared<ServerVariablesObject>(request)),
        files_(std::make_shared<FilesObject>(request)) {}
  std::string_view TypeName() const override { return "Request"; }

  Variant Invoke(std::string_view name, Args& args) override {
    if (EqualsIgnoreCase(name, "Item"))
      return Variant::FromOptional(request_.Item(Arg(args, 0).TextOrEmpty()));
    ThrowUnknown(name);
  }

  Variant GetProperty(std::string_view name) override {
    if (EqualsIgnoreCase(name, "QueryString")) return Variant(std::shared_ptr<Dispatch>(query_));
    if (EqualsIgnoreCase(name, "Form")) return Variant(std::shared_ptr<Dispatch>(form_));
    if (EqualsIgnoreCase(name, "Cookies")) return Variant(std::shared_ptr<Dispatch>(cookies_));
    if (EqualsIgnoreCase(name, "ServerVariables")) return Variant(std::shared_ptr<Dispatch>(variables_));
    if (EqualsIgnoreCase(name, "Files")) return Variant(std::shared_ptr<Dispatch>(files_));
    if (EqualsIgnoreCase(name, "TotalBytes"))
      return Variant(static_cast<int32_t>(request_.Form().RawText().size()));
    ThrowUnknown(name);
  }

 private:
  Request& request_;
  std::shared_ptr<FieldsObject> query_, form_, cookies_;
  std::shared_ptr<ServerVariablesObject> variables_;
  std::shared_ptr<FilesObject> files_;
};

// Reads the number at the start of a status line and ignores what follows, so "404 Not Found"
// gives 404.
int ParseStatus(const Variant& value) {
  std::string text = value.ToText();
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int status = 0;
  size_t digits = 0;
  // Reading up to four digits, not three, makes "2000" fail the count below instead of passing as
  // 200. The limit also keeps `status` from overflowing.
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 4) {
    status = status * 10 + (text[i++] - '0');
    ++digits;
  }
  if (digits != 3 || status < 100 || status > 599) {
    throw Error(err::kInvalidProcedureCall, "Response.Status: '" + text + "' is not an HTTP status");
  }
  return status;
}

// Declared here because ResponseObject uses both before their definitions.
[[noreturn]] void Refuse(Page& page, PagePolicy& policy, const std::string& what);
std::string Quoted(const Variant& value);

// Checks what a script hands to the response before passing it on. It keeps the page besides the
// response because Refuse needs it.
class ResponseObject : public Dispatch {
 public:
  ResponseObject(Page& page, PagePolicy* policy) : response_(page.response()), page_(page), policy_(policy) {}
  std::string_view TypeName() const override { return "Response"; }

  Variant Invoke(std::string_view name, Args& args) override {
    if (EqualsIgnoreCase(name, "Write")) {
      response_.Write(WrittenText(Arg(args, 0)));
    } else if (EqualsIgnoreCase(name, "Redirect")) {
      std::string url = Arg(args, 0).ToText();
      // In an HTTP header a line break ends the field, so an address holding one could add headers
      // of its own. The check must stay ahead of Redirect.
      if (url.find_first_of("\r\n") != std::string::npos) {
        throw Error(err::kInvalidProcedureCall,
                    "Response.Redirect: line breaks are not allowed in the address");
      }
      response_.Redirect(url);
    } else if (EqualsIgnoreCase(name, "End")) {
      response_.End();
    } else if (EqualsIgnoreCase(name, "Clear")) {
      response_.Clear();
    } else if (EqualsIgnoreCase(name, "Flush")) {
      // The response is sent whole when the page ends.
    } else if (EqualsIgnoreCase(name, "AddHeader")) {
      std::string header = Arg(args, 0).ToText();
      std::string value = Arg(args, 1).ToText();
      // A colon is refused in the name only, because it separates name from value; values may
      // contain one.
      if (header.find_first_of("\r\n:") != std::string::npos ||
          value.find_first_of("\r\n") != std::string::npos) {
        throw Error(err::kInvalidProcedureCall,
                    "Response.AddHeader: line breaks are not allowed in '" + header + "'");
      }
      // Members' pages never set state for the panel: a cookie they set would reach every page
      // of the host, the panel's among them.
      if (EqualsIgnoreCase(header, "Set-Cookie")) RefuseMemberCookie("Response.AddHeader" + Quoted(Arg(args, 0)));
      // Also reached for Set-Cookie when the page is not restricted, since RefuseMemberCookie then
      // returns. Both strings are moved from here and must not be used afterwards.
      response_.AddHeader(std::move(header), std::move(value));
    } else if (EqualsIgnoreCase(name, "Cookies")) {
      // A restricted page gets a refusal, any other page the unknown-name error. Arg is asked for
      // only when there is an argument to quote.
      RefuseMemberCookie("Response.Cookies" + (args.empty() ? std::string() : Quoted(Arg(args, 0))));
      ThrowUnknown(name);
    } else {
      ThrowUnknown(name);
    }
    return Variant();
  }

  Variant GetProperty(std::string_view name) override {
    if (EqualsIgnoreCase(name, "ContentType")) return Variant(response_.ContentType());
    if (EqualsIgnoreCase(name, "CharSet")) return Variant(response_.CharSet());
    if (EqualsIgnoreCase(name, "CacheControl")) return Variant(response_.CacheControl());
    if (EqualsIgnoreCase(name, "Expires")) {
      // A value that was never set reads as an empty Variant, not as 0.
      return response_.Expires() ? Variant(static_cast<int32_t>(*response_.Expires())) : Variant();
    }
    if (EqualsIgnoreCase(name, "ExpiresAbsolute")) {
      return response_.ExpiresAbsolute() ? Variant(*response_.ExpiresAbsolute()) : Variant();
    }
    if (EqualsIgnoreCase(name, "Status")) return Variant(static_cast<int32_t>(response_.Status()));
    if (EqualsIgnoreCase(name, "Buffer")) return Variant(true);
    // A constant answer; the connection is not asked.
    if (EqualsIgnoreCase(name, "IsClientConnected")) return Variant(true);
    if (EqualsIgnoreCase(name, "Cookies")) RefuseMemberCookie("Response.Cookies");
    ThrowUnknown(name);
  }

  void SetProperty(std::string_view name, const Variant& value) override {
    // These three share one line-break check and are then told apart again to pick the setter. A
    // further text property that ends up in a header belongs in this condition too.
    if (EqualsIgnoreCase(name, "ContentType") || EqualsIgnoreCase(name, "CharSet") ||
        EqualsIgnoreCase(name, "CacheControl")) {
      std::string text = value.ToText();
      if (text.find_first_of("\r\n") != std::string::npos) {
        throw Error(err::kInvalidProcedureCall,
                    "Response." + std::string(name) + ": line breaks are not allowed");
      }
      if (EqualsIgnoreCase(name, "ContentType")) {
        response_.SetContentType(std::move(text));
      } else if (EqualsIgnoreCase(name, "CharSet")) {
        response_.SetCharSet(std::move(text));
      } else {
        response_.SetCacheControl(std::move(text));
      }
    } else if (EqualsIgnoreCase(name, "Expires")) {
      response_.SetExpires(value.ToLong());
    } else if (EqualsIgnoreCase(name, "ExpiresAbsolute")) {
      response_.SetExpiresAbsolute(value.ToDate());
    } else if (EqualsIgnoreCase(name, "Status")) {
      // ParseStatus throws on a bad value, so the old status then stays in place.
      response_.SetStatus(ParseStatus(value));
    } else if (EqualsIgnoreCase(name, "Buffer")) {
      // Always buffered.
    } else {
      // Returns for an unrestricted page, which then gets the unknown-name error.
      if (EqualsIgnoreCase(name, "Cookies")) RefuseMemberCookie("Response.Cookies");
      ThrowUnknown(name);
    }
  }

 private:
  // Returns normally when there is no policy or it does not restrict the page, so each caller must
  // still handle the name afterwards.
  void RefuseMemberCookie(const std::string& what) {
    if (policy_ && policy_->restricted()) Refuse(page_, *policy_, what);
  }

  Response& response_;
  Page& page_;
  PagePolicy* policy_;
};

// A call the page's policy refuses: the response ends, so that the page runs no further call, and
// the refusal is thrown to the script and kept for the engine.
[[noreturn]] void Refuse(Page& page, PagePolicy& policy, const std::string& what) {
  // Must come before policy.Refuse, which does not return. A script that catches the error then
  // finds the response already ended.
  page.response().End();
  policy.Refuse(what);
}

std::string Quoted(const Variant& value) { return "(\"" + value.TextOrEmpty() + "\")"; }

// Looks into arrays at any depth, so an object nested in an inner array is found too. Empty arrays
// pass.
void RequireStorable(const Variant& value, std::string_view store) {
  if (value.IsObject()) {
    throw Error(err::kTypeMismatch, std::string(store) + " cannot hold objects: they end with the page");
  }
  if (value.IsArray()) {
    for (const Variant& item : value.Array()) RequireStorable(item, store);
  }
}

// Session and Application.
class StateObject : public Dispatch {
 public:
  // The `session` pointer tells the two uses apart. When set, Abandon and SessionID exist; when
  // null, Lock and Unlock do.
  StateObject(StateStore& store, Session* session, std::string name, Page& page, PagePolicy* policy,
              MemoryBudget* budget)
      : store_(store), session_(session), name_(std::move(name)), page_(page), policy_(policy), budget_(budget) {}
  std::string_view TypeName() const override { return name_; }

  Variant Invoke(std::string_view name, Args& args) override {
    // Item and Contents write only when given a value: one argument reads, two store. A new method
    // that changes the store must be added here, or the policy check below will not see it.
    const bool writes = ((EqualsIgnoreCase(name, "Item") || EqualsIgnoreCase(name, "Contents")) && args.size() >= 2) ||
                        EqualsIgnoreCase(name, "Set") || EqualsIgnoreCase(name, "Remove") ||
                        EqualsIgnoreCase(name, "RemoveAll") || EqualsIgnoreCase(name, "Abandon");
    if (writes && policy_ && !policy_->AllowsStateWrites()) {
      // RemoveAll and Abandon may come without arguments, so the quoted key is added only when
      // there is one.
      Refuse(page_, *policy_, name_ + "." + std::string(name) + (args.empty() ? "" : Quoted(Arg(args, 0))));
    }
    if (EqualsIgnoreCase(name, "Item") || EqualsIgnoreCase(name, "Contents")) {
      if (args.size() >= 2) return Store(args[0], args[1]);
      const Variant& key = Arg(args, 0);
      if (IsNumber(key)) {
        // A local copy, so the range check and the access see the same entries even if the store
        // changes in between.
        auto contents = store_.Contents();
        return contents[OneBasedIndex(key, contents.size(), name_)].second;
      }
      return store_.Get(key.ToText());
    }
    // The same as Item with two arguments, except that the value must be named explicitly through
    // Arg.
    if (EqualsIgnoreCase(name, "Set")) return Store(Arg(args, 0), Arg(args, 1));
    if (EqualsIgnoreCase(name, "Remove")) {
      store_.Remove(Arg(args, 0).ToText());
    } else if (EqualsIgnoreCase(name, "RemoveAll")) {
      store_.Clear();
    } else if (EqualsIgnoreCase(name, "Key")) {
      // Positions run over the same Contents list as in Item, so Key(i) names the entry whose
      // value Item(i) returns while the store is unchanged.
      auto contents = store_.Contents();
      return Variant(contents[OneBasedIndex(Arg(args, 0), contents.size(), name_)].first);
    } else if (session_ && EqualsIgnoreCase(name, "Abandon")) {
      // Testing session_ first sends Application.Abandon on to the unknown-name error.
      session_->Abandon();
    } else if (!session_ && (EqualsIgnoreCase(name, "Lock") || EqualsIgnoreCase(name, "Unlock"))) {
      // Every single read and write of the store is already locked.
    } else {
      ThrowUnknown(name);
    }
    return Variant();
  }

  Variant GetProperty(std::string_view name) override {
    if (EqualsIgnoreCase(name, "Count")) return Variant(static_cast<int32_t>(store_.Contents().size()));
    // The session's own number, never the secret id of its cookie.
    if (session_ && EqualsIgnoreCase(name, "SessionID")) return Variant(session_->number());
    ThrowUnknown(name);
  }

 private:
  Variant Store(const Variant& key, const Variant& value) {
    // Checked before Set, so a value that cannot be stored leaves the old entry untouched.
    RequireStorable(value, name_);
    store_.Set(key.ToText(), value, budget_);  // the page is charged with what it stores
    return Variant();
  }

  StateStore& store_;
  // Null for Application. For Session it points to the same object as store_.
  Session* session_;
  std::string name_;
  Page& page_;
  PagePolicy* policy_;
  MemoryBudget* budget_;
};

// Offers methods only. MapPath and CreateObject are checked against the policy, while the two
// encoders just transform text and go straight to the page's server.
class ServerObject : public Dispatch {
 public:
  ServerObject(Page& page, PagePolicy* policy) : page_(page), policy_(policy) {}
  std::string_view TypeName() const override { return "Server"; }
  bool HasProperties() const override { return false; }

  Variant Invoke(std::string_view name, Args& args) override {
    if (EqualsIgnoreCase(name, "MapPath")) return Variant(MapPath(Arg(args, 0)));
    if (EqualsIgnoreCase(name, "URLEncode"))
      return Variant(page_.server().URLEncode(Arg(args, 0).TextOrEmpty()));
    if (EqualsIgnoreCase(name, "HTMLEncode"))
      return Variant(page_.server().HTMLEncode(Arg(args, 0).TextOrEmpty()));
    if (EqualsIgnoreCase(name, "CreateObject")) {
      // Converted once, so the name the policy checks is the very name that is created.
      const std::string prog_id = Arg(args, 0).ToText();
      // Refuse throws, so a forbidden component is never created.
      if (policy_ && !policy_->AllowsProgId(prog_id)) Refuse(page_, *policy_, "Server.CreateObject" + Quoted(Arg(args, 0)));
      return Variant(page_.CreateObject(prog_id));
    }
    ThrowUnknown(name);
  }

 private:
  std::string MapPath(const Variant& path) {
    // Mapped before the check, so the policy judges the resulting path and not the text the script
    // wrote.
    std::string mapped = page_.server().MapPath(path.ToText());
    if (policy_ && policy_->restricted()) {
      const std::string root = page_.server().MapPath("/");
      // Turns the disk path back into a web path by cutting off the root: with root /srv/site,
      // /srv/site/a/b.txt becomes /a/b.txt. The root itself becomes "/".
      std::string web_path = mapped.size() > root.size() && mapped.starts_with(root) ? mapped.substr(root.size()) : "/";
      // Needed when the root ends in a slash: cutting /srv/site/ leaves a/b.txt, which has to
      // start with "/" for the policy.
      if (web_path.empty() || web_path[0] != '/') web_path = "/" + web_path;
      if (!policy_->AllowsMapPath(web_path)) Refuse(page_, *policy_, "Server.MapPath" + Quoted(path));
    }
    // The script gets the disk path; web_path serves only the check.
    return mapped;
  }

  Page& page_;
  PagePolicy* policy_;
};

}  // namespace

// The session is passed twice, as the store and as the Session that can be abandoned; the
// application has no such second role and passes null. Both charge what they store to the page's
// budget. The request wrapper takes no policy.
HostObjects::HostObjects(Page& page, PagePolicy* policy)
    : request(std::make_shared<RequestObject>(page.request())),
      response(std::make_shared<ResponseObject>(page, policy)),
      session(std::make_shared<StateObject>(page.session(), &page.session(), "Session", page, policy, &page.budget())),
      application(
          std::make_shared<StateObject>(page.application(), nullptr, "Application", page, policy, &page.budget())),
      server(std::make_shared<ServerObject>(page, policy)) {}

// Empty and Null are written as nothing. Response.Write sends its argument through here, so the
// rule holds for whatever a script writes with it.
std::string WrittenText(const Variant& value) {
  if (value.IsEmptyOrNull()) return "";
  return value.ToText();
}

}  // namespace velmora
