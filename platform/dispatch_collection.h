// DispatchCollection: a read-only collection of objects handed to page scripts, such as the matches
// of RegExp.Execute or the Files of a folder.
//
//   auto files = std::make_shared<DispatchCollection>("Files");
//   files->Add(file_object, "index.htm");
//   // script: files.Count, files.Item(0), files.Item("INDEX.HTM")
//
// Item takes a 0-based position, or a key matched without regard to letter case when the items were
// added with keys. Failure: a position out of range or an unknown key throws velmora::Error
// kInvalidProcedureCall. Thread-safety: one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component/dispatch.h"

namespace velmora {

class DispatchCollection : public Dispatch {
 public:
  explicit DispatchCollection(std::string type_name) : type_name_(std::move(type_name)) {}

  void Add(std::shared_ptr<Dispatch> item, std::string key = "");
  size_t Count() const { return items_.size(); }
  const std::shared_ptr<Dispatch>& At(size_t i) const { return items_.at(i); }

  std::string_view TypeName() const override { return type_name_; }
  // Count, Item(position | key).
  Variant Invoke(std::string_view name, Args& args) override;
  Variant GetProperty(std::string_view name) override;

 private:
  Variant Item(const Variant& which) const;

  std::string type_name_;
  std::vector<std::shared_ptr<Dispatch>> items_;
  std::vector<std::string> keys_;
};

}  // namespace velmora
