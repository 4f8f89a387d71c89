/*
** Free-standing intersections of lines and rays with spheres, planes and
** triangles given as plain values: GLM's functions, a hit pushing their
** outputs, a miss a single nil. Numbers are read and never intersect.
*/

#define LUA_CORE

#include "lprefix.h"

#include <glm/gtx/intersect.hpp>

#include "lua.h"

#include "lglm_dispatch.hpp"
#include "lglm_rows.hpp"
#include "module/lglm_families.hpp"


namespace {

int miss (lua_State *L) {
  lua_pushnil(L);
  return 1;
}

/* the number path: Count numbers read, then a miss */
template <std::size_t Count>
int numbersmiss (lua_State *L) {
  glm_readdoubles<Count>(L);
  return miss(L);
}

int intersectLineSphere (lua_State *L) {
  return glm_dispatch(L, [&] { return numbersmiss<4>(L); },
    [&](auto N) {
      gVec<N> p0 = glm_tovec<N>(gLuaBase::Arg(L, 1)), p1 = glm_checkvec<N>(L, 2), centre = glm_checkvec<N>(L, 3);
      float radius = glm_readfloat(L, 4);
      gVec<N> point1, normal1, point2, normal2;
      if (!glm::intersectLineSphere(p0, p1, centre, radius, point1, normal1, point2, normal2))
        return miss(L);
      glm_pushvec<N>(L, point1);
      glm_pushvec<N>(L, normal1);
      glm_pushvec<N>(L, point2);
      return 3 + glm_pushvec<N>(L, normal2);
    });
}

int intersectRayPlane (lua_State *L) {
  return glm_dispatch(L, [&] { return numbersmiss<4>(L); },
    [&](auto N) {
      gVec<N> orig = glm_tovec<N>(gLuaBase::Arg(L, 1)), dir = glm_checkvec<N>(L, 2);
      gVec<N> planeorig = glm_checkvec<N>(L, 3), planenormal = glm_checkvec<N>(L, 4);
      float distance;
      if (!glm::intersectRayPlane(orig, dir, planeorig, planenormal, distance))
        return miss(L);
      lua_pushnumber(L, distance);
      return 1;
    });
}

int intersectRaySphere (lua_State *L) {
  return glm_dispatch(L, [&] { return numbersmiss<4>(L); },
    [&](auto N) {
      gVec<N> start = glm_tovec<N>(gLuaBase::Arg(L, 1)), dir = glm_checkvec<N>(L, 2), centre = glm_checkvec<N>(L, 3);
      float radius = glm_readfloat(L, 4);
      gVec<N> position, normal;
      if (!glm::intersectRaySphere(start, dir, centre, radius, position, normal))
        return miss(L);
      glm_pushvec<N>(L, position);
      return 1 + glm_pushvec<N>(L, normal);
    });
}

struct Triangle {
  glm::vec3 orig, dir, v0, v1, v2;
};

Triangle readtriangle (lua_State *L) {
  Triangle t;
  t.orig = glm_checkvec<3>(L, 1);
  t.dir = glm_checkvec<3>(L, 2);
  t.v0 = glm_checkvec<3>(L, 3);
  t.v1 = glm_checkvec<3>(L, 4);
  t.v2 = glm_checkvec<3>(L, 5);
  return t;
}

int intersectLineTriangle (lua_State *L) {
  Triangle t = readtriangle(L);
  glm::vec3 position;
  if (!glm::intersectLineTriangle(t.orig, t.dir, t.v0, t.v1, t.v2, position))
    return miss(L);
  return glm_pushvec<3>(L, position);
}

int intersectRayTriangle (lua_State *L) {
  Triangle t = readtriangle(L);
  glm::vec2 bary;
  float distance;
  if (!glm::intersectRayTriangle(t.orig, t.dir, t.v0, t.v1, t.v2, bary, distance))
    return miss(L);
  glm_pushvec<2>(L, bary);
  lua_pushnumber(L, distance);
  return 2;
}

constexpr gLuaRow rows[] = {
  {"intersectLineSphere", intersectLineSphere},
  {"intersectLineTriangle", intersectLineTriangle},
  {"intersectRayPlane", intersectRayPlane},
  {"intersectRaySphere", intersectRaySphere},
  {"intersectRayTriangle", intersectRayTriangle},
};

}  // namespace

const gLuaRows glm_intersection_rows{rows};
