// Calls functions of the glm module from C++ with GLM values as arguments
// and reads their results back as GLM values, for the differential test.

#ifndef glm_tests_GlmCaller_hpp
#define glm_tests_GlmCaller_hpp

#include <cstdint>
#include <cstring>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "lauxlib.h"
#include "lualib.h"
#include "orbicle.h"

#include "lglm.h"
#include "lobject.h"
#include "vecglm.hpp"

class GlmCaller {
 public:
  GlmCaller() : L(luaL_newstate()) {
    luaL_openlibs(L);
    luaL_requiref(L, "glm", luaopen_glm, 1);
    lua_settop(L, 0);
  }
  ~GlmCaller() { lua_close(L); }
  GlmCaller(const GlmCaller &) = delete;
  GlmCaller &operator=(const GlmCaller &) = delete;

  // glm.<name>(args...); the results are left at stack positions 1 to n
  template <typename... A>
  int Call(const char *name, const A &...args) {
    lua_settop(L, 0);
    lua_getglobal(L, "glm");
    lua_getfield(L, 1, name);
    lua_remove(L, 1);
    (Push(args), ...);
    if (lua_pcall(L, sizeof...(A), LUA_MULTRET, 0) != LUA_OK) {
      error = lua_tostring(L, -1);
      lua_settop(L, 0);
      return -1;
    }
    return lua_gettop(L);
  }

  bool Boolean(int idx) { return lua_toboolean(L, idx) != 0; }
  lua_Integer Integer(int idx) { return lua_tointeger(L, idx); }
  double Number(int idx) { return lua_tonumber(L, idx); }

  template <int N>
  glm::vec<N, float, glm::defaultp> Vec(int idx) {
    lua_VecRecord rec;
    lua_tovecrecord(L, idx, 0, &rec);
    glm::vec<N, float, glm::defaultp> v;
    for (int i = 0; i < N; i++)
      v[i] = rec.f[i];
    return v;
  }

  glm::quat Quat(int idx) {
    lua_VecRecord rec;
    lua_tovecrecord(L, idx, 0, &rec);
    return glm::quat(rec.f[3], rec.f[0], rec.f[1], rec.f[2]);
  }

  // the matrix at 'idx'; its shape must be C x R
  template <int C, int R>
  bool Mat(int idx, vecglm::Mat<C, R> &out) {
    const auto *m = static_cast<const Matrix *>(lua_topointer(L, idx));
    if (lua_type(L, idx) != LUA_TMATRIX || m->columns != C || m->rows != R)
      return false;
    out = vecglm::load<C, R>(m->m);
    return true;
  }

  lua_State *L;
  std::string error;

 private:
  void Push(float f) { lua_pushnumber(L, f); }
  void Push(double d) { lua_pushnumber(L, d); }
  void Push(lua_Integer i) { lua_pushinteger(L, i); }
  void Push(int i) { lua_pushinteger(L, i); }
  template <int N>
  void Push(const glm::vec<N, float, glm::defaultp> &v) {
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < N; i++)
      f[i] = v[i];
    lua_pushvecn(L, f, N);
  }
  void Push(const glm::quat &q) {
    lua_VecRecord rec = {{q.x, q.y, q.z, q.w}};
    lua_pushvecrecord(L, &rec, LUA_VQUAT);
  }
  template <int C, int R>
  void Push(const vecglm::Mat<C, R> &m) {
    lua_MatRecord rec;
    std::memset(&rec, 0, sizeof rec);
    vecglm::store<C, R>(m, rec.m);
    rec.columns = C;
    rec.rows = R;
    lua_pushmatrix(L, &rec);
  }
};

// bit-for-bit equality of two values of trivially copyable storage
template <typename T>
bool SameBits(const T &a, const T &b) {
  return std::memcmp(static_cast<const void *>(&a), static_cast<const void *>(&b), sizeof(T)) == 0;
}

// the live components only: a vec3 carries a fourth float of no meaning
template <int N>
bool SameBits(const glm::vec<N, float, glm::defaultp> &a, const glm::vec<N, float, glm::defaultp> &b) {
  return std::memcmp(&a[0], &b[0], N * sizeof(float)) == 0;
}

template <int C, int R>
bool SameBits(const vecglm::Mat<C, R> &a, const vecglm::Mat<C, R> &b) {
  for (int c = 0; c < C; c++)
    if (!SameBits<R>(a[c], b[c]))
      return false;
  return true;
}

#endif
