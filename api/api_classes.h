// Registers the HTTP API's classes: velmora.Api (api_component.h) and velmora.ApiKeys
// (api_keys_component.h).
#pragma once

#include "platform/component/class_table.h"

namespace velmora {

void RegisterApiClasses(ClassTable& table);

}  // namespace velmora
