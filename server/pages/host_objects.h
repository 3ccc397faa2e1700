// Host objects as page scripts see them: Request, Response, Session, Application and Server of one
// Page, offered as Dispatch objects so that scripts call them exactly like components (late-bound,
// names in any letter case, the default member "Item" when the object itself is called).
//
//   HostObjects host(page);
//   Args args{Variant("id")};
//   host.request->Invoke("Item", args);          // Request("id"): the text, or Empty when absent
//
// Members are listed in docs/pages.md, section 3. Failure: unknown members throw kUnknownMember;
// wrong argument counts kWrongArgumentCount; values the host cannot take (an object stored in
// Session, a bad Status) kTypeMismatch or kInvalidProcedureCall.
// Ownership: the objects refer to the page's parts and must not outlive the page.
// Thread-safety: one request's thread.
#pragma once

#include <memory>

#include "platform/component/dispatch.h"
#include "platform/host/page.h"
#include "server/webroot/page_policy.h"

namespace velmora {

struct HostObjects {
  // `policy` (may be null: every power) decides what the page's script may do through the objects;
  // see page_policy.h. It must outlive the objects.
  explicit HostObjects(Page& page, PagePolicy* policy = nullptr);

  std::shared_ptr<Dispatch> request;
  std::shared_ptr<Dispatch> response;
  std::shared_ptr<Dispatch> session;
  std::shared_ptr<Dispatch> application;
  std::shared_ptr<Dispatch> server;
};

// The text that Response.Write and <%= %> write for a value: "" for Empty and Null, otherwise the
// value's text form (booleans "True"/"False", dates in the default form, money exact).
std::string WrittenText(const Variant& value);

}  // namespace velmora
