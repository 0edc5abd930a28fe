// The host window's stored layout of a control: values by name, where a
// value equal to its default is not stored.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vexor::graph {

class GraphPropertyBag {
 public:
  std::int64_t ReadProperty(const std::string& name, std::int64_t defaultValue) const {
    const auto it = values_.find(name);
    return it == values_.end() ? defaultValue : it->second;
  }
  void WriteProperty(const std::string& name, std::int64_t value, std::int64_t defaultValue) {
    if (value == defaultValue)
      values_.erase(name);
    else
      values_[name] = value;
  }
  const std::map<std::string, std::int64_t>& Values() const { return values_; }

 private:
  std::map<std::string, std::int64_t> values_;
};

}  // namespace vexor::graph
