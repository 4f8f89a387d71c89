/*
** Internal interface of the dialect's vector, quaternion and matrix
** values. The virtual machine answers the common reads inline with the
** helpers below and calls the rest of this interface for everything else;
** the table code hashes vector keys with it, and the C API and the
** libraries use the same routines, so every path gives the same answer.
*/

#ifndef lvector_h
#define lvector_h

#include "lobject.h"
#include "lstate.h"
#include "ltm.h"


/*
** One-character keys: "x"/"r"/"1" to "w"/"a"/"4" give components 1 to 4,
** "n" the dimension; every other byte gives 0.
*/
#define LVEC_KEY_DIM	5

l_sinline int luaV_veckey (int c) {
  switch (c) {
    case 'x': case 'r': case '1': return 1;
    case 'y': case 'g': case '2': return 2;
    case 'z': case 'b': case '3': return 3;
    case 'w': case 'a': case '4': return 4;
    case 'n': return LVEC_KEY_DIM;
    default: return 0;
  }
}


/*
** Inline read of 'v[key]' for a one-byte string key. Answers components
** within the dimension and "n"; returns 0 for everything else, which
** then goes to 'vec_getfield'. 'res' may alias 'v'.
*/
l_sinline int luaV_vecfastfield (const TValue *v, const TString *key,
                                 TValue *res) {
  if (key->tt == LUA_VSHRSTR && key->shrlen == 1) {
    int c = luaV_veckey(cast_byte(getstr(key)[0]));
    int t = ttypetag(v);
    int dim = vecdimtag(t);
    if (c == LVEC_KEY_DIM) {
      setivalue(res, dim);
      return 1;
    }
    if (c != 0 && c <= dim) {
      setfltvalue(res, cast_num(vvalue(v)[veccompslot(t, c)]));
      return 1;
    }
  }
  return 0;
}


/* inline read of 'v[k]' for an integer key within the dimension */
l_sinline int luaV_vecfastint (const TValue *v, lua_Integer k, TValue *res) {
  int t = ttypetag(v);
  if (l_castS2U(k) - 1u < cast(lua_Unsigned, vecdimtag(t))) {
    setfltvalue(res, cast_num(vvalue(v)[veccompslot(t, cast_int(k))]));
    return 1;
  }
  return 0;
}


/* column 'k' (from 1) of a matrix, as a vector of its row count */
l_sinline void mat_column (const Matrix *m, int k, TValue *res) {
  const float *c = m->m + (m->rows == 2 ? 2 * (k - 1) : 4 * (k - 1));
  switch (m->rows) {
    case 2: setvvalue(res, LUA_VVECTOR2, c[0], c[1], 0.0f, 0.0f); break;
    case 3: setvvalue(res, LUA_VVECTOR3, c[0], c[1], c[2], 0.0f); break;
    default: setvvalue(res, LUA_VVECTOR4, c[0], c[1], c[2], c[3]); break;
  }
}

/* inline read of column 'k' of a matrix, when it exists */
l_sinline int luaV_matfastint (const TValue *m, lua_Integer k, TValue *res) {
  const Matrix *mat = matvalue(m);
  if (l_castS2U(k) - 1u < cast(lua_Unsigned, mat->columns)) {
    mat_column(mat, cast_int(k), res);
    return 1;
  }
  return 0;
}


/* raw equality of two vectors of the same variant: live components only */
l_sinline int luaV_vecrawequal (const TValue *a, const TValue *b) {
  const float *x = vvalue(a);
  const float *y = vvalue(b);
  switch (ttypetag(a)) {
    case LUA_VVECTOR2: return x[0] == y[0] && x[1] == y[1];
    case LUA_VVECTOR3: return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
    default:
      return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
  }
}


/*
** Reads, with the metatable of the type as fallback.
** 'vec_tryget' and 'mat_tryget' answer what needs no metatable and
** return 0 otherwise; 'quat_getfield' finishes a vector read when the
** vector type has no '__index'. 'luaV_finishget' drives them.
*/
LUAI_FUNC int vec_tryget (const TValue *v, const TValue *key, TValue *res);
LUAI_FUNC void quat_getfield (lua_State *L, const TValue *v,
                              const TValue *key, StkId res);
LUAI_FUNC void vec_getfield (lua_State *L, const TValue *v, TValue *key,
                             StkId res);
LUAI_FUNC void vec_geti (lua_State *L, const TValue *v, lua_Integer i,
                         StkId res);
LUAI_FUNC int vec_rawget (const TValue *v, const TValue *key, TValue *res);
LUAI_FUNC void vec_length (const TValue *v, TValue *res);
LUAI_FUNC int vec_join (const TValue *v, const TValue *x, TValue *res);

LUAI_FUNC int mat_tryget (const TValue *m, const TValue *key, TValue *res);
LUAI_FUNC void mat_getindex (lua_State *L, const TValue *m, TValue *key,
                             StkId res);
LUAI_FUNC void mat_geti (lua_State *L, const TValue *m, lua_Integer i,
                         StkId res);
LUAI_FUNC int mat_rawgeti (const TValue *m, lua_Integer i, TValue *res);
LUAI_FUNC int mat_setindex (lua_State *L, const TValue *m, const TValue *key,
                            const TValue *val, int raise);
LUAI_FUNC int mat_rawequal (const Matrix *a, const Matrix *b);
LUAI_FUNC int mat_equal (lua_State *L, const TValue *a, const TValue *b);
LUAI_FUNC Matrix *luaMat_new (lua_State *L);

/*
** A number key as a component or column number: integers as they are,
** floats floored, NaN and floats outside the 64-bit range as 0. Returns 0
** when the key is not a number.
*/
LUAI_FUNC int luaV_veckeyindex (const TValue *key, lua_Integer *k);

/* built-in arithmetic, after the metamethods had their turn */
LUAI_FUNC int vec_numarith (lua_State *L, const TValue *n, const TValue *p2,
                            TValue *res, TMS event);
LUAI_FUNC int vec_arith (lua_State *L, const TValue *p1, const TValue *p2,
                         TValue *res, TMS event);
LUAI_FUNC int quat_arith (const TValue *p1, const TValue *p2, TValue *res,
                          TMS event);
LUAI_FUNC int mat_arith (lua_State *L, const TValue *p1, const TValue *p2,
                         TValue *res, TMS event);

/* text forms */
#define LVEC_TEXTBUFF	256
#define LMAT_TEXTBUFF	1024
LUAI_FUNC int vec_tostring (const TValue *v, char *buff, size_t size);
LUAI_FUNC int mat_tostring (const Matrix *m, char *buff);

/* table keys */
LUAI_FUNC lua_Unsigned luaV_vechash (const TValue *key);
LUAI_FUNC int luaV_vecisfinite (const TValue *key);

/* the functions called in place of a vector or matrix without '__call' */
LUAI_FUNC int luaV_veccall (lua_State *L);
LUAI_FUNC int luaV_matcall (lua_State *L);

#endif
