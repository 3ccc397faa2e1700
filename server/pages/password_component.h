// Password: the host's own component for login pages, created by ProgID "host.Password". Pages have no
// other way to check a stored salted password hash.
//
//   var pw = Server.CreateObject("host.Password");
//   if (pw.Verify(stored, typed)) {
//     if (pw.NeedsRehash(stored, typed)) conn.Execute("update member set m_password=? where id=?",
//                                                     [pw.Hash(typed), id]);
//   }
//
// Methods: Verify(stored, typed) -> Boolean (constant time; a stored value that is not a hash is
// compared as clear text; an empty stored value matches nothing); NeedsRehash(stored, typed) -> Boolean (true when the password is right
// and the stored value should be replaced by Hash(typed)); Hash(typed) -> the text to store.
// Failure: Hash throws velmora::Error when hashing fails. Thread-safety: one request's thread.
#pragma once

#include "platform/component/class_table.h"
#include "platform/component/component.h"

namespace velmora {

class PasswordComponent : public ComponentBase {
 public:
  PasswordComponent();
  void OnStartPage(ScriptingContext&) override {}
  void OnEndPage() override {}
};

// The classes of the host's library "host".
void RegisterHostClasses(ClassTable* table);

}  // namespace velmora
