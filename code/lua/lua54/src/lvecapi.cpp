/*
** The C functions through which native code pushes and reads vectors,
** quaternions and matrices, spreads their components and columns, and
** lists the prototypes of a loaded chunk.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstring>

#include "lua.h"
#include "lauxlib.h"

#include "lapi.h"
#include "lfunc.h"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "lvector.h"
#include "lglm_construct.hpp"
#include "orbicle.h"
#include "vecglm.hpp"


namespace {

// Any count other than 2 or 3 maps to LUA_VVECTOR4, so callers must deal with 0 and 1 themselves,
// as lua_pushvecn and tablerecord do.
int vectortag (int n) {
  return n == 2 ? LUA_VVECTOR2 : n == 3 ? LUA_VVECTOR3 : LUA_VVECTOR4;
}

void pushtvalue (lua_State *L, const TValue *v) {
  setobj2s(L, L->top, v);
  api_incr_top(L);
}

}  // namespace


// For every n except 1 this reads four floats, even when n is 2, so the caller's array must hold
// four. With n == 1 only f[0] is read, and a plain Lua float is pushed instead of a vector.
LUA_API int lua_pushvecn (lua_State *L, const float *f, int n) {
  lua_lock(L);
  if (n == 1) {
    setfltvalue(s2v(L->top), cast_num(f[0]));
  }
  else {
    setvvalue(s2v(L->top), vectortag(n), f[0], f[1], f[2], f[3]);
  }
  api_incr_top(L);
  lua_unlock(L);
  return 1;
}


// Reads exactly three floats, unlike lua_pushvecn, and fills the fourth slot with 0.
LUA_API int lua_pushvector3 (lua_State *L, const float *xyz) {
  lua_lock(L);
  setvvalue(s2v(L->top), LUA_VVECTOR3, xyz[0], xyz[1], xyz[2], 0.0f);
  api_incr_top(L);
  lua_unlock(L);
  return 1;
}


LUA_API int lua_pushmatrix (lua_State *L, const lua_MatRecord *m) {
  // A shape outside 2..4 returns 0 before anything is allocated or pushed, so the caller must not
  // pop a result in that case.
  if (m->columns < 2 || m->columns > 4 || m->rows < 2 || m->rows > 4)
    return 0;
  lua_lock(L);
  Matrix *mat = luaMat_new(L);
  // The sixteen floats are copied raw. The record must therefore already hold its columns where
  // vecglm::columnoffset places them for this row count, since readers of a Matrix look there.
  std::memcpy(mat->m, m->m, sizeof mat->m);
  mat->columns = m->columns;
  mat->rows = m->rows;
  setmatvalue2s(L, L->top, mat);
  api_incr_top(L);
  // The collector may only step after the matrix is on the stack and the top has moved past it;
  // earlier, nothing would keep the new object alive.
  luaC_checkGC(L);
  lua_unlock(L);
  return 1;
}


LUA_API int lua_vecdim (lua_State *L, int idx, int *dim) {
  const TValue *o = luaA_index2value(L, idx);
  if (ttisnumber(o)) {
    *dim = 1;
    return 1;
  }
  // Quaternions are refused although they have four components; on a 0 return '*dim' is left
  // untouched.
  if (ttisvector(o) && !ttisquat(o)) {
    *dim = vecdim(o);
    return 1;
  }
  return 0;
}


LUA_API int lua_isquat (lua_State *L, int idx) {
  return ttisquat(luaA_index2value(L, idx));
}


/* a table read by its "x", "y", "z" and "w" fields, without metamethods */
static int tablerecord (lua_State *L, Table *t, lua_VecRecord *rec) {
  static const char *const names[4] = {"x", "y", "z", "w"};
  int count = 0;
  for (int i = 0; i < 4; i++) {
    const TValue *v = luaH_getstr(t, luaS_new(L, names[i]));
    // Only real numbers count: a numeric string in a field is ignored, and its slot stays 0.
    if (ttisnumber(v)) {
      rec->f[i] = static_cast<float>(nvalue(v));
      count++;
    }
  }
  // The tag follows from how many fields held numbers: {x=1, y=2} counts 2 and gives LUA_VVECTOR2,
  // a single numeric field gives LUA_VNUMFLT, and none gives 0, which the caller takes as no
  // match.
  switch (count) {
    case 0: return 0;
    case 1: return LUA_VNUMFLT;
    default: return vectortag(count);
  }
}


// Returns the type tag of what was read, or 0 when the value does not qualify. Plain numbers are
// accepted unless LUA_VECREC_NONUMBER is set, tables only with LUA_VECREC_TABLE. 'out' may be NULL
// to test the kind alone.
LUA_API int lua_tovecrecord (lua_State *L, int idx, int flags,
                             lua_VecRecord *out) {
  const TValue *o = luaA_index2value(L, idx);
  lua_VecRecord rec = {{0.0f, 0.0f, 0.0f, 0.0f}};
  int tag = 0;
  if (ttisvector(o)) {
    const float *f = vvalue(o);
    tag = ttypetag(o);
    if (tag == LUA_VQUAT) {
      // A quaternion is stored w first but a record is x, y, z, w. The identity, stored as 1, 0,
      // 0, 0, becomes the record 0, 0, 0, 1; lua_pushvecrecord turns it back.
      rec.f[0] = f[1]; rec.f[1] = f[2]; rec.f[2] = f[3]; rec.f[3] = f[0];
    }
    else
      std::memcpy(rec.f, f, sizeof rec.f);
  }
  else if (ttisnumber(o)) {
    if (flags & LUA_VECREC_NONUMBER)
      return 0;
    rec.f[0] = static_cast<float>(nvalue(o));
    tag = LUA_VNUMFLT;
  }
  else if ((flags & LUA_VECREC_TABLE) && ttistable(o))
    tag = tablerecord(L, hvalue(o), &rec);
  // The local record is copied out only on success, so a failed read leaves the caller's record as
  // it was.
  if (tag != 0 && out != NULL)
    *out = rec;
  return tag;
}


LUA_API int lua_pushvecrecord (lua_State *L, const lua_VecRecord *in,
                               int tag) {
  lua_lock(L);
  TValue *top = s2v(L->top);
  const float *f = in->f;
  switch (tag) {
    case LUA_VVECTOR2: case LUA_VVECTOR3: case LUA_VVECTOR4:
      setvvalue(top, tag, f[0], f[1], f[2], f[3]);
      break;
    case LUA_VQUAT:
      setvvalue(top, LUA_VQUAT, f[3], f[0], f[1], f[2]);
      break;
    case LUA_VNUMFLT:
      setfltvalue(top, cast_num(f[0]));
      break;
    // An unknown tag, including the 0 of a failed lua_tovecrecord, pushes nil, so one value is
    // pushed in every case.
    default:
      setnilvalue(top);
      break;
  }
  api_incr_top(L);
  lua_unlock(L);
  return 1;
}


LUA_API int lua_pushvecfields (lua_State *L, int idx) {
  // Space is reserved before the operand is looked up, because growing the stack can move it and
  // leave an earlier pointer dangling.
  luaL_checkstack(L, 4, "vector fields");
  lua_lock(L);
  // The value is copied and the index resolved once, before the pushes: a negative index would
  // name another slot as soon as the top moves.
  TValue v = *luaA_index2value(L, idx);
  if (!ttisvector(&v)) {
    // A value that is no vector is pushed back unchanged and counts as one result.
    pushtvalue(L, &v);
    lua_unlock(L);
    return 1;
  }
  int dim = vecdim(&v);
  for (int i = 0; i < dim; i++) {  /* stored order: a quaternion's w first */
    setfltvalue(s2v(L->top), cast_num(vvalue(&v)[i]));
    api_incr_top(L);
  }
  lua_unlock(L);
  return dim;
}


LUA_API int lua_pushmatcols (lua_State *L, int idx) {
  luaL_checkstack(L, 4, "matrix unpack");
  lua_lock(L);
  const TValue *o = luaA_index2value(L, idx);
  if (!ttismatrix(o)) {
    lua_unlock(L);
    return 0;
  }
  // The Matrix lives on the heap and stays referenced from its stack slot, so this pointer holds
  // while the columns are pushed above it.
  const Matrix *m = matvalue(o);
  for (int k = 1; k <= m->columns; k++) {
    mat_column(m, k, s2v(L->top));
    api_incr_top(L);
  }
  lua_unlock(L);
  return m->columns;
}


LUA_API int vec_pushstring (lua_State *L, int idx) {
  char buff[LMAT_TEXTBUFF];
  const TValue *o = luaA_index2value(L, idx);
  int len = 0;
  if (ttisvector(o))
    len = vec_tostring(o, buff, sizeof buff);
  else if (ttismatrix(o))
    len = mat_tostring(matvalue(o), buff);
  // A value that is neither vector nor matrix leaves len at 0 and yields the empty string, as does
  // a negative result from the formatter.
  lua_pushlstring(L, buff, len < 0 ? 0 : static_cast<size_t>(len));
  return 1;
}


/*
** Pushes a closure without upvalues for 'p' and for each prototype nested
** in it, a prototype before its children. They serve the debug interface
** (valid lines of every function of a chunk) and are not meant to run.
*/
LUA_API int lua_pushprotos (lua_State *L, const Proto *p) {
  // Each recursive call reserves its own slots too, so deep nesting is checked level by level.
  if (!lua_checkstack(L, 1 + p->sizep))
    luaL_error(L, "stack overflow (%s)", "toprotos_recursive");
  lua_lock(L);
  LClosure *cl = luaF_newLclosure(L, 0);
  cl->p = const_cast<Proto *>(p);
  setclLvalue2s(L, L->top, cl);
  api_incr_top(L);
  luaC_objbarrier(L, cl, p);
  lua_unlock(L);
  int count = 1;
  // The total counts this prototype and all its descendants: a chunk with two functions, the first
  // holding one more, returns 1 + 2 + 1 = 4.
  for (int i = 0; i < p->sizep; i++)
    count += lua_pushprotos(L, p->p[i]);
  return count;
}


/*
** 'lua_tomatrix': reads the source of a matrix constructor into a 4x4
** record of four-float column slots. '*columns' and '*rows' hold the
** wanted shape on entry and the found shape on return.
*/
namespace {

void identity (lua_MatRecord *out) {
  // In a 4x4 record with four floats per column, the diagonal lies at 0, 5, 10 and 15, the
  // multiples of 5.
  for (int i = 0; i < 16; i++)
    out->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

/* a source matrix widened to 4x4: missing elements come from the identity */
void widen (const Matrix *m, lua_MatRecord *out) {
  identity(out);
  for (int k = 0; k < m->columns; k++) {
    // The source column's offset depends on its row count, while the target always steps by four
    // floats.
    const float *c = m->m + vecglm::columnoffset(m->rows, k);
    for (int r = 0; r < m->rows; r++)
      out->m[4 * k + r] = c[r];
  }
}

}  // namespace


LUA_API int lua_tomatrix (lua_State *L, int idx, int fixed,
                          lua_MatRecord *out, int *columns, int *rows) {
  int wantc = *columns, wantr = *rows;
  int top = lua_gettop(L);
  // A number, quaternion or matrix is converted as a whole only when it is the last argument;
  // otherwise it is handled as the first of several columns.
  int islast = (lua_absindex(L, idx) == top);
  const TValue *o = luaA_index2value(L, idx);
  int foundc = wantc, foundr = wantr;
  if (islast && ttisnumber(o)) {
    float s = static_cast<float>(nvalue(o));
    for (int i = 0; i < 16; i++)
      out->m[i] = (i % 5 == 0) ? s : 0.0f;
  }
  else if (islast && ttisquat(o)) {
    glm::mat4 r = glm::mat4_cast(vecglm::toquat(vvalue(o)));
    vecglm::store<4, 4>(r, out->m);
  }
  else if (islast && ttismatrix(o)) {
    const Matrix *m = matvalue(o);
    widen(m, out);
    // With 'fixed' the wanted shape stands and the widened elements fill it: a 2x2 source for a
    // 4x4 result keeps the identity in its remaining rows and columns.
    if (!fixed) {
      foundc = m->columns;
      foundr = m->rows;
    }
  }
  else {
    int fromtable = ttistable(o);
    int first = lua_absindex(L, idx);
    // Three arguments for four fixed columns fail here. A table skips this test and is judged by
    // the columns it yields.
    if (!fromtable && fixed && top - first + 1 < wantc)
      return 0;
    // A fixed shape dictates the row count from the start; otherwise 0 means that the first column
    // decides it.
    int expected = fixed ? wantr : 0;
    int count = 0;
    identity(out);
    for (int k = 0; k < wantc; k++) {
      TValue col;
      int arg = first + k;
      if (fromtable) {
        setobj(L, &col, luaH_getint(hvalue(luaA_index2value(L, idx)), k + 1));
      }
      else if (arg <= top) {
        setobj(L, &col, luaA_index2value(L, arg));
      }
      else
        break;
      int got = 0;
      if (!ttisnil(&col)) {
        // The whole slot replaces the identity column, so rows that were not supplied become 0,
        // not the identity's 1.
        float slot[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        got = vec_gather(L, fromtable ? first : arg, slot, 0, wantr, &col);
        std::memcpy(out->m + 4 * k, slot, sizeof slot);
      }
      if (got < 2) {
        // In a free shape, two vec3 columns followed by nil end with count 2 and expected 3, a 2x3
        // matrix; a missing first column fails instead.
        if (expected != 0)
          break;  /* a short column ends the sequence */
        return 0;
      }
      if (expected == 0)
        expected = got;
      else if (got != expected)
        return 0;
      count++;
    }
    foundc = count;
    foundr = expected;
  }
  *columns = foundc;
  *rows = foundr;
  // A sequence that ended after fewer than two columns is refused here, with the found shape
  // already written back.
  return foundc >= 2 && foundc <= 4 && foundr >= 2 && foundr <= 4;
}
