/*
** The clip-space projection family as one table: each row names a GLM
** matrix function of N numbers, read as arguments 1 to N, whose 4x4
** result goes to the output matrix at argument N + 1. Aliases share one
** function. ortho and tweakedInfinitePerspective choose a shorter form by
** whether their later arguments are numbers.
*/

#define LUA_CORE

#include "lprefix.h"

#include <utility>

#include <glm/ext/matrix_clip_space.hpp>

#include "lua.h"

#include "lglm_base.hpp"
#include "lglm_results.hpp"
#include "lglm_rows.hpp"
#include "lglm_values.hpp"
#include "projection/lglm_projection_rows.hpp"


namespace {

// Maps a count of numbers to the function pointer type taking that many floats. The general
// template has no body, so a count outside 3 to 6 fails to compile. Naming the type also picks the
// overload where GLM has several under one name, as with ortho.
template <int N> struct Maker;
template <> struct Maker<3> { using type = glm::mat4 (*)(float, float, float); };
template <> struct Maker<4> { using type = glm::mat4 (*)(float, float, float, float); };
template <> struct Maker<5> { using type = glm::mat4 (*)(float, float, float, float, float); };
template <> struct Maker<6> { using type = glm::mat4 (*)(float, float, float, float, float, float); };

template <int N, typename Maker<N>::type F, std::size_t... I>
glm::mat4 apply (const float *a, std::index_sequence<I...>) {
  // Spreads the array into separate parameters; for N = 3 this is F(a[0], a[1], a[2]).
  return F(a[I]...);
}

/* the N numbers from argument 1, then the result at argument N + 1 */
template <int N, typename Maker<N>::type F>
int clipspace (lua_State *L) {
  gLuaBase base(L);
  float a[N];
  for (int i = 0; i < N; i++)
    gLuaBase::ReadFloat(L, i + 1, a[i]);
  // Moves the cursor to the optional output matrix, which PushMat looks for at idx. A wrong
  // position here would take one of the numbers for the output.
  base.idx = N + 1;
  return PushMat<4, 4>(base, apply<N, F>(a, std::make_index_sequence<N>{}));
}

int ortho (lua_State *L) {
  // Both must be numbers: in the four-number form argument 5 may be the output matrix.
  // lua_isnumber also accepts strings that convert to a number. The output moves along with the
  // form, to argument 7 or 5.
  if (lua_isnumber(L, 5) && lua_isnumber(L, 6))
    return clipspace<6, glm::orthoRH_NO<float>>(L);
  return clipspace<4, glm::ortho<float>>(L);
}

// A plain function of the Maker<3> type around GLM's three-number overload, which supplies the
// epsilon itself.
glm::mat4 tweakeddefault (float fovy, float aspect, float znear) {
  return glm::tweakedInfinitePerspective(fovy, aspect, znear);
}

int tweakedInfinitePerspective (lua_State *L) {
  // A number in fourth place is the epsilon and puts the output at 5; anything else there is left
  // to be the output of the short form.
  if (lua_isnumber(L, 4))
    return clipspace<4, glm::tweakedInfinitePerspective<float>>(L);
  return clipspace<3, tweakeddefault>(L);
}

// These macros differ only in the count of floats, 6, 4, 5 and 3, which is why the six-number
// ortho rows go through FRUSTUM as well.
#define FRUSTUM(f) clipspace<6, glm::f<float>>
#define PERSPECTIVE(f) clipspace<4, glm::f<float>>
#define FOV(f) clipspace<5, glm::f<float>>
#define INFINITE(f) clipspace<3, glm::f<float>>

// A name without a suffix means right-handed with depth from -1 to 1 (RH_NO), whatever GLM itself
// is configured for; LH alone keeps NO, and ZO alone keeps RH. The exception is the four-number
// ortho, which calls glm::ortho directly.
constexpr gLuaRow rows[] = {
  {"frustum", FRUSTUM(frustumRH_NO)},
  {"frustumLH", FRUSTUM(frustumLH_NO)},
  {"frustumLH_NO", FRUSTUM(frustumLH_NO)},
  {"frustumLH_ZO", FRUSTUM(frustumLH_ZO)},
  {"frustumNO", FRUSTUM(frustumRH_NO)},
  {"frustumRH", FRUSTUM(frustumRH_NO)},
  {"frustumRH_NO", FRUSTUM(frustumRH_NO)},
  {"frustumRH_ZO", FRUSTUM(frustumRH_ZO)},
  {"frustumZO", FRUSTUM(frustumRH_ZO)},
  {"infinitePerspective", INFINITE(infinitePerspectiveRH)},
  {"infinitePerspectiveLH", INFINITE(infinitePerspectiveLH)},
  {"infinitePerspectiveRH", INFINITE(infinitePerspectiveRH)},
  {"ortho", ortho},
  {"orthoLH", FRUSTUM(orthoLH_NO)},
  {"orthoLH_NO", FRUSTUM(orthoLH_NO)},
  {"orthoLH_ZO", FRUSTUM(orthoLH_ZO)},
  {"orthoNO", FRUSTUM(orthoRH_NO)},
  {"orthoRH", FRUSTUM(orthoRH_NO)},
  {"orthoRH_NO", FRUSTUM(orthoRH_NO)},
  {"orthoRH_ZO", FRUSTUM(orthoRH_ZO)},
  {"orthoZO", FRUSTUM(orthoRH_ZO)},
  {"perspective", PERSPECTIVE(perspectiveRH_NO)},
  {"perspectiveFov", FOV(perspectiveFovRH_NO)},
  {"perspectiveFovLH", FOV(perspectiveFovLH_NO)},
  {"perspectiveFovLH_NO", FOV(perspectiveFovLH_NO)},
  {"perspectiveFovLH_ZO", FOV(perspectiveFovLH_ZO)},
  {"perspectiveFovNO", FOV(perspectiveFovRH_NO)},
  {"perspectiveFovRH", FOV(perspectiveFovRH_NO)},
  {"perspectiveFovRH_NO", FOV(perspectiveFovRH_NO)},
  {"perspectiveFovRH_ZO", FOV(perspectiveFovRH_ZO)},
  {"perspectiveFovZO", FOV(perspectiveFovRH_ZO)},
  {"perspectiveLH", PERSPECTIVE(perspectiveLH_NO)},
  {"perspectiveLH_NO", PERSPECTIVE(perspectiveLH_NO)},
  {"perspectiveLH_ZO", PERSPECTIVE(perspectiveLH_ZO)},
  {"perspectiveNO", PERSPECTIVE(perspectiveRH_NO)},
  {"perspectiveRH", PERSPECTIVE(perspectiveRH_NO)},
  {"perspectiveRH_NO", PERSPECTIVE(perspectiveRH_NO)},
  {"perspectiveRH_ZO", PERSPECTIVE(perspectiveRH_ZO)},
  {"perspectiveZO", PERSPECTIVE(perspectiveRH_ZO)},
  {"tweakedInfinitePerspective", tweakedInfinitePerspective},
};

#undef FRUSTUM
#undef PERSPECTIVE
#undef FOV
#undef INFINITE

}  // namespace

// A const object at namespace scope is local to its source file unless an extern declaration
// precedes it, so the include of lglm_projection_rows.hpp is what makes this table linkable.
const gLuaRows glm_clipspace_rows{rows};
