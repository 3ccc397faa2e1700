// ApiKeys (velmora.ApiKeys): the panel's page of API keys. An administrator or agent makes keys of
// its own account (each acts with the owner's powers only), sees them listed and revokes them; the
// administrator sees and revokes every key.
//
//   var keys = Server.CreateObject("velmora.ApiKeys");
//   var secret = keys.Create();      // form name, addresses, expires; the key, shown once ("" refused)
//   keys.Problem                      // why Create made none ("" when it made one)
//   keys.Revoke(id);                  // true when revoked
//   var rs = keys.List();             // id, ak_name, ak_addresses, ak_expires, ak_created, ak_revoked, ak_last_used
//
// Only accounts of level 2 and above; others are refused through the error page. Create and Revoke
// run only on a POST carrying the session's request token. Making and revoking write audit rows
// (api_key_create, api_key_revoke) with the key's name, never the key.
// Failure: statement errors reach the page. Thread-safety: one request's thread.
#pragma once

#include <string>

#include "framework/page_component.h"

namespace velmora {

class ApiKeys : public PageComponent {
 public:
  ApiKeys();
  Variant GetProperty(std::string_view name) override;

 private:
  std::string problem_;
};

}  // namespace velmora
