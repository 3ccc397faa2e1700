// WapPageComponent: base of the visitor-facing component classes of the wap library. OnStartPage
// runs WapStartPage and, when the request goes on, the class's page body (BuildPage); OnEndPage runs
// WapEndPage, which writes the page.
//
//   class lyb : public WapPageComponent {
//    public:
//     lyb() : WapPageComponent("lyb") {}
//    protected:
//     void BuildPage() override { SetPageTitle(ToCharRefs("留言板")); ... }
//   };
//
// An error in the page start or the body (a request value that is not a number, a failing
// statement) propagates to the host after the page has been marked discarded, so the page end
// writes nothing of the half-built page.
#pragma once

#include <string>

#include "platform/component/component.h"
#include "platform/database/connection.h"
#include "platform/host/scripting_context.h"

namespace velmora::wap {

class WapPageComponent : public ComponentBase {
 public:
  void OnStartPage(ScriptingContext& context) final;
  void OnEndPage() final;

 protected:
  explicit WapPageComponent(std::string class_name) : ComponentBase(std::move(class_name)) {}
  // The page body; runs only when WapStartPage reported that the request goes on.
  virtual void BuildPage() = 0;
  // Called once the page's connection is open, before the page start's own statement: a page whose
  // body begins with a query it knows from the request alone names it here (Connection::ReadAhead),
  // so that a database server can answer both in one round trip. Does nothing by default.
  virtual void ReadAhead(Connection& /*connection*/) {}
};

}  // namespace velmora::wap
