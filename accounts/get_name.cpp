/*
 * Delegates to ReadMemberField, so a missing account throws rather than giving Null.
 */
#include "accounts/get_name.h"

#include "accounts/member_field.h"

namespace velmora {

Variant GetName(Connection& connection, int32_t id) { return ReadMemberField(connection, id, "m_name"); }

}  // namespace velmora
