/*
 * Binds the equality comparisons and to_string to their Lua names in one exported table.
 */
#include "relational/lglm_relational_rows.hpp"

namespace {

constexpr gLuaRow rows[] = {
  {"equal", glm_equal},
  {"notEqual", glm_notEqual},
  {"to_string", glm_to_string},
  {"allEqual", glm_allEqual},
  {"anyNotEqual", glm_anyNotEqual},
};

}  // namespace

const gLuaRows glm_relational_rows{rows};
