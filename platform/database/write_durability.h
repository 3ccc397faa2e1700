// WriteDurability: how durable a committed write must be the moment it is acknowledged.
//
//   WriteDurabilityOf("update wap_setting set counter=counter+1 where userid=?") == kRelaxed
//   WriteDurabilityOf("update member set m_money=m_money-? where id=?")          == kFull
//
// kFull: the commit reaches the disk before the statement returns (every write that moves money,
// changes an account, a site or its content). kRelaxed: the commit is safe against a crash of the
// server process but a power loss may take back the last such writes not yet copied from the
// write-ahead log (see docs/database.md); only statements that count visits or record who is logged
// in are relaxed:
//   - an UPDATE whose SET list assigns only columns named "counter" (the visit counters);
//   - INSERT, UPDATE, DELETE or REPLACE on the table "online" (the login registry) or "web_session"
//     (the web hosts' sessions).
// Anything the classifier does not recognise is kFull.
// Thread-safety: pure function.
#pragma once

#include <string_view>

namespace velmora::internal {

enum class WriteDurability { kFull, kRelaxed };

WriteDurability WriteDurabilityOf(std::string_view sql);

}  // namespace velmora::internal
