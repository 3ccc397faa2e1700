/*
 * Keeps items and keys in two parallel vectors that Add fills together, and answers scripts that
 * ask for Count or Item by name. Invoke serves both names, GetProperty just Count, since Item
 * needs an argument. A lookup wraps the stored shared pointer, so script and collection refer to
 * the same object.
 */
#include "platform/dispatch_collection.h"

#include "platform/error.h"

namespace velmora {

void DispatchCollection::Add(std::shared_ptr<Dispatch> item, std::string key) {
  items_.push_back(std::move(item));
  keys_.push_back(std::move(key));
}

Variant DispatchCollection::Item(const Variant& which) const {
  // Text that reads as a number is not compared with the keys but goes on to the position lookup.
  if (which.IsText() && !which.IsNumeric()) {
    const std::string key = which.ToText();
    for (size_t i = 0; i < keys_.size(); ++i) {
      // Items added without a key are skipped; among equal keys the one added first wins.
      if (!keys_[i].empty() && EqualsIgnoreCase(keys_[i], key)) return Variant(items_[i]);
    }
    throw Error(err::kInvalidProcedureCall, type_name_ + ": no item named \"" + key + "\"", type_name_);
  }
  const int32_t index = which.ToLong();
  // With three items, 0 to 2 pass and 3 throws.
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) {
    throw Error(err::kInvalidProcedureCall,
                type_name_ + ": item " + std::to_string(index) + " is out of range (count " +
                    std::to_string(items_.size()) + ")",
                type_name_);
  }
  return Variant(items_[static_cast<size_t>(index)]);
}

Variant DispatchCollection::Invoke(std::string_view name, Args& args) {
  if (EqualsIgnoreCase(name, "Item")) return Item(Arg(args, 0));
  if (EqualsIgnoreCase(name, "Count")) return Variant::FromInt64(static_cast<int64_t>(items_.size()));
  ThrowUnknown(name);
}

Variant DispatchCollection::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Count")) return Variant::FromInt64(static_cast<int64_t>(items_.size()));
  ThrowUnknown(name);
}

}  // namespace velmora
