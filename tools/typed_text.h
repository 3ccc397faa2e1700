// TrimTypedText: a value typed into a panel form without the spaces, tabs and line ends around it
// (what a browser's text field or text area adds when a member pastes), for the site tools' forms.
//
//   TrimTypedText("  Anna's shop\r\n")   == "Anna's shop"
//
// Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string TrimTypedText(std::string_view text);

}  // namespace velmora
