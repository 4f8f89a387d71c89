/*
** Comparison within a tolerance: GLM's epsilonEqual and epsilonNotEqual,
** in double precision for numbers (default 2^-52) and per component in
** single precision for vectors (default 2^-23). Both tests are strict in
** their own direction and false for a NaN difference.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

struct Equal { template <typename T> static bool test (T d, T eps) { return d < eps; } };
struct NotEqual { template <typename T> static bool test (T d, T eps) { return d >= eps; } };

template <typename Test>
int epsilon (lua_State *L) {
  bool given = glm_present(L, 3);
  return glm_dispatch(L,
    [&] {
      double a, b, eps = 2.220446049250313e-16;
      gLuaBase::ReadDouble(L, 1, a);
      gLuaBase::ReadDouble(L, 2, b);
      if (given)
        gLuaBase::ReadDouble(L, 3, eps);
      lua_pushboolean(L, Test::test(std::fabs(a - b), eps));
      return 1;
    },
    [&](auto N) {
      gVec<N> a = glm_tovec<N>(gLuaBase::Arg(L, 1)), b = glm_checkvec<N>(L, 2);
      float eps = given ? glm_readfloat(L, 3) : 1.1920929e-7f;
      gBVec<N> r;
      for (int i = 0; i < N; i++)
        r[i] = Test::test(std::fabs(a[i] - b[i]), eps);
      return glm_pushflags<N>(L, r);
    });
}

constexpr gLuaRow rows[] = {
  {"epsilonEqual", epsilon<Equal>},
  {"epsilonNotEqual", epsilon<NotEqual>},
  {"approx", epsilon<Equal>},
  {"approximately", epsilon<Equal>},
};

}  // namespace

const gLuaRows glm_epsilon_rows{rows};
