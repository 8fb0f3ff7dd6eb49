// Runs part of a test in a chosen profile: put in force on construction, the classic profile
// again on destruction; both empty the catalogue.
#pragma once

#include "catalog/limits.h"

namespace vexa::support {

class LimitsScope {
 public:
  explicit LimitsScope(catalog::LimitsProfile profile) { catalog::UseLimits(profile); }
  ~LimitsScope() { catalog::UseLimits(catalog::LimitsProfile::kClassic); }
  LimitsScope(const LimitsScope&) = delete;
  LimitsScope& operator=(const LimitsScope&) = delete;
};

}  // namespace vexa::support
