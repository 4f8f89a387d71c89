/*
 * Holds the module's numeric constants as a table built at compile time and exposes it as a span.
 * The module opening walks that span after the function rows are in place and stores each entry by
 * name, as a Lua integer or float according to its flag. Its values therefore replace the false
 * placeholders registered earlier under the same names.
 */
#include "module/lglm_constants.hpp"

#include <limits>


namespace {

// The flag decides which of the two value fields is read, and the other one is just filled with
// zero.
constexpr gLuaConstant flt (const char *name, lua_Number n) { return {name, false, n, 0}; }
constexpr gLuaConstant integer (const char *name, lua_Integer i) { return {name, true, 0.0, i}; }

// Entries are stored in sequence, so for a repeated name the last one wins. The two epsilon
// entries carry the same value, so the order between them does not change the result.
constexpr gLuaConstant constants[] = {
  flt("cos_one_over_two", 0.8775825618903728),
  flt("e", 2.718281828459045),
  flt("epsilon", 2.220446049250313e-16),
  flt("euler", 0.5772156649015329),
  flt("four_over_pi", 1.2732395447351628),
  flt("golden_ratio", 1.618033988749895),
  flt("half_pi", 1.5707963267948966),
  flt("ln_ln_two", -0.3665129205816643),
  flt("ln_ten", 2.302585092994046),
  flt("ln_two", 0.6931471805599453),
  flt("one", 1.0),
  flt("one_over_pi", 0.3183098861837907),
  flt("one_over_root_two", 0.7071067811865476),
  flt("one_over_two_pi", 0.15915494309189535),
  flt("quarter_pi", 0.7853981633974483),
  flt("root_five", 2.23606797749979),
  flt("root_half_pi", 1.2533141373155003),
  flt("root_ln_four", 1.1774100225154747),
  flt("root_pi", 1.772453850905516),
  flt("root_three", 1.7320508075688772),
  flt("root_two", 1.4142135623730951),
  flt("root_two_pi", 2.5066282746310007),
  flt("third", 0.3333333333333333),
  flt("three_over_two_pi", 4.71238898038469),  /* three halves of pi */
  flt("two_over_pi", 0.6366197723675814),
  flt("two_over_root_pi", 1.1283791670955126),
  flt("two_pi", 6.283185307179586),
  flt("two_thirds", 0.6666666666666666),
  flt("zero", 0.0),
  flt("epsilon", 2.220446049250313e-16),
  flt("pi", 3.141592653589793),
  flt("eps", 2.220446049250313e-16),
  flt("feps", 1.1920928955078125e-07),
  flt("huge", std::numeric_limits<lua_Number>::infinity()),
  integer("maxinteger", std::numeric_limits<lua_Integer>::max()),
  integer("mininteger", std::numeric_limits<lua_Integer>::min()),
  /* the classification codes of the module's own fpclassify */
  integer("FP_INFINITE", 1),
  integer("FP_NAN", 2),
  integer("FP_ZERO", 0),
  integer("FP_SUBNORMAL", -2),
  integer("FP_NORMAL", -1),
};

}  // namespace

// The span only points at the array above, which has static storage and so outlives every use of
// it.
const std::span<const gLuaConstant> glm_constants{constants};
