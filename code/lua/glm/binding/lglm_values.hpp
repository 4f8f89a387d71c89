/*
** Vector and quaternion payloads as GLM values: reading them from an
** argument slot and pushing results into the next free slot without API
** calls. A vector result is a new value, so these never allocate.
*/

#ifndef lglm_values_hpp
#define lglm_values_hpp

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "lua.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lobject.h"
#include "lstate.h"
#include "vecglm.hpp"


template <int N> using gVec = glm::vec<N, float, glm::defaultp>;
template <int N> using gBVec = glm::vec<N, bool, glm::defaultp>;

/* the variant tag of a float vector of 'n' components, 2 to 4 */
constexpr int glm_vectag (int n) { return LUA_VVECTOR2 | ((n - 2) << 4); }

template <int N>
inline gVec<N> glm_tovec (const float *f) {
  gVec<N> v;
  for (int i = 0; i < N; i++)
    v[i] = f[i];
  return v;
}

template <int N>
inline gVec<N> glm_tovec (const TValue *o) { return glm_tovec<N>(vvalue(o)); }

inline glm::quat glm_toquat (const TValue *o) { return vecglm::toquat(vvalue(o)); }

template <int N>
inline int glm_pushvec (lua_State *L, const gVec<N> &v) {
  float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < N; i++)
    f[i] = v[i];
  setvvalue(s2v(L->top), glm_vectag(N), f[0], f[1], f[2], f[3]);
  L->top++;
  return 1;
}

/* a boolean vector: 1 where the flag holds, else 0 */
template <int N>
inline int glm_pushflags (lua_State *L, const gBVec<N> &b) {
  gVec<N> v;
  for (int i = 0; i < N; i++)
    v[i] = b[i] ? 1.0f : 0.0f;
  return glm_pushvec<N>(L, v);
}

inline int glm_pushquat (lua_State *L, const glm::quat &q) {
  float f[4];
  vecglm::fromquat(q, f);
  setvvalue(s2v(L->top), LUA_VQUAT, f[0], f[1], f[2], f[3]);
  L->top++;
  return 1;
}

/*
** Calls f(std::integral_constant<int, N>) for a vector dimension of 2 to
** 4, so one template body serves the three vector kinds.
*/
template <typename F>
inline decltype(auto) glm_withdim (int dim, F &&f) {
  using std::integral_constant;
  switch (dim) {
    case 2: return f(integral_constant<int, 2>{});
    case 3: return f(integral_constant<int, 3>{});
    default: return f(integral_constant<int, 4>{});
  }
}

/* argument 'pos' must be a vector (or quat) of exactly the kind 'tag' */
inline void glm_checkvectag (lua_State *L, int pos, int tag) {
  const TValue *o = gLuaBase::Arg(L, pos);
  if (ttypetag(o) != tag)
    gLuaBase::TypeError(L, pos, tag == LUA_VQUAT ? glmlabel::quat : glmlabel::vector(vecdimtag(tag)));
}

/* the exact kinds of arguments, refused with the kind's label */
template <int N>
inline gVec<N> glm_checkvec (lua_State *L, int pos) {
  glm_checkvectag(L, pos, glm_vectag(N));
  return glm_tovec<N>(gLuaBase::Arg(L, pos));
}

inline glm::quat glm_checkquat (lua_State *L, int pos) {
  glm_checkvectag(L, pos, LUA_VQUAT);
  return glm_toquat(gLuaBase::Arg(L, pos));
}

inline float glm_readfloat (lua_State *L, int pos) {
  float f;
  gLuaBase::ReadFloat(L, pos, f);
  return f;
}

#endif
