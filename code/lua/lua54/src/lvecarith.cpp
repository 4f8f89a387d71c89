/*
** Built-in arithmetic on vectors, quaternions and matrices. The virtual
** machine computes number-with-number operations itself; every other pair
** reaches 'luaT_trybinTM', which tries the metamethods first and then
** lands here, dispatched on the kind of the first operand. Each routine
** returns 1 when it produced a result and 0 when the pair or the event is
** unsupported (the caller then raises the error).
**
** All element arithmetic is single precision. A number meeting a vector
** element is first rounded to a float; the bitwise operators instead work
** on 64-bit integers made from the elements and round the results back.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "lua.h"

#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "ltm.h"
#include "lvector.h"
#include "lglm_construct.hpp"
#include "vecglm.hpp"

#include <glm/ext/quaternion_exponential.hpp>

namespace {

using vecglm::Mat;

// Integers above 2^24 can lose their low digits here: 16777217 becomes 16777216.
float tofloat (const TValue *n) {
  return static_cast<float>(nvalue(n));
}


/* a vector element as a 64-bit integer for the bitwise operators */
lua_Integer toint (float f) {
  double d = static_cast<double>(f);
  // Written as a negated range test so that NaN fails it too; converting such values directly
  // would be undefined behaviour. Values in range are truncated toward zero, so 2.75 gives 2 and
  // -2.75 gives -2.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    return std::numeric_limits<lua_Integer>::min();
  return static_cast<lua_Integer>(d);
}


// Works on all four slots whatever the dimension, which avoids a loop bound per kind; the tag set
// later says how many of them are components.
template <typename Op>
void lanes (const float *a, const float *b, float *r, Op op) {
  for (int i = 0; i < 4; i++)
    r[i] = op(a[i], b[i]);
}


// The scalar is always the right operand of 'op'. A number on the left goes through vec_numarith
// instead.
template <typename Op>
void lanes (const float *a, float s, float *r, Op op) {
  for (int i = 0; i < 4; i++)
    r[i] = op(a[i], s);
}


void setlanes (TValue *res, int tag, const float *r) {
  setvecvalue(res, tag, r);
}


// The first operand fixes the result's kind. The second must have exactly the same tag or be a
// number, so vec2 + vec3 returns 0. The result is built in a local array, which lets 'res' alias
// an operand.
template <typename Op>
int floatop (const TValue *p1, const TValue *p2, TValue *res, Op op) {
  float r[4];
  int tag = ttypetag(p1);
  if (ttypetag(p2) == tag)
    lanes(vvalue(p1), vvalue(p2), r, op);
  else if (ttisnumber(p2))
    lanes(vvalue(p1), tofloat(p2), r, op);
  else
    return 0;
  setlanes(res, tag, r);
  return 1;
}


// 'b' already holds integers, so an integer operand of the script keeps its full 64 bits instead
// of passing through a float.
template <typename Op>
void intlanes (TValue *res, int tag, const float *a, const lua_Integer *b, Op op) {
  lua_Integer r[4];
  for (int i = 0; i < 4; i++)
    r[i] = op(toint(a[i]), b[i]);
  vec_from_integers(res, r[0], r[1], r[2], r[3]);
  // Set after vec_from_integers so that the result carries the first operand's kind, for example
  // vec2 & 3 stays a vec2.
  settt_(res, tag);
}


/* bitwise and shift operators: a same-kind vector or an integer */
template <typename Op>
int intop (const TValue *p1, const TValue *p2, TValue *res, Op op) {
  lua_Integer b[4];
  int tag = ttypetag(p1);
  if (ttypetag(p2) == tag) {
    for (int i = 0; i < 4; i++)
      b[i] = toint(vvalue(p2)[i]);
  }
  else if (ttisinteger(p2)) {
    for (int i = 0; i < 4; i++)
      b[i] = ivalue(p2);
  }
  else
    return 0;
  intlanes(res, tag, vvalue(p1), b, op);
  return 1;
}


// The count is taken modulo 64: 65 shifts by 1 and -1 shifts by 63. This differs from Lua's
// integer shifts, which give 0 for large counts and reverse direction for negative ones. The
// unsigned cast avoids overflow of a signed value.
lua_Integer shiftleft (lua_Integer x, lua_Integer n) {
  return static_cast<lua_Integer>(static_cast<lua_Unsigned>(x) << (n & 63));
}


// Here -8 >> 1 gives -4, whereas Lua's own integer shift is logical and would fill with zero bits.
lua_Integer shiftright (lua_Integer x, lua_Integer n) {
  return x >> (n & 63);  /* arithmetic: the sign propagates */
}


/* quaternions as stored: w, x, y, z */
struct Quat { float w, x, y, z; };

Quat toQuat (const float *f) { return {f[0], f[1], f[2], f[3]}; }

void setquat (TValue *res, const Quat &q) {
  setvvalue(res, LUA_VQUAT, q.w, q.x, q.y, q.z);
}


Quat hamilton (const Quat &p, const Quat &q) {
  return {
    p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z,
    p.x * q.w + p.w * q.x + p.y * q.z - p.z * q.y,
    p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
    p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x,
  };
}


// The conjugate divided by the squared length, so quaternions that are not of unit length are
// inverted too: (2, 0, 0, 0) has d = 4 and gives (0.5, 0, 0, 0).
Quat inverse (const Quat &q) {
  float d = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  return {q.w / d, -q.x / d, -q.y / d, -q.z / d};
}


/* v + ((u x v) w + u x (u x v)) 2, without normalising the quaternion */
glm::vec3 rotate (const Quat &q, const glm::vec3 &v) {
  // For a quarter turn about z, w and z are about 0.7071. With v = (1, 0, 0), uv is (0, 0.7071, 0)
  // and uuv is (-0.5, 0, 0); the doubled sum (-1, 1, 0) added to v gives (0, 1, 0).
  glm::vec3 u(q.x, q.y, q.z);
  glm::vec3 uv = glm::cross(u, v);
  glm::vec3 uuv = glm::cross(u, uv);
  return v + ((uv * q.w) + uuv) * 2.0f;
}


/* rotates x, y, z of a vector3 or vector4 into 'res'; w is kept */
void setrotated (TValue *res, const Quat &q, const TValue *v) {
  const float *f = vvalue(v);
  glm::vec3 r = rotate(q, glm::vec3(f[0], f[1], f[2]));
  setvvalue(res, ttypetag(v), r.x, r.y, r.z, f[3]);
}


// N must not exceed the operand's dimension as checked by the caller; nothing is tested here.
template <int N>
glm::vec<N, float> loadvec (const float *f) {
  glm::vec<N, float> v;
  for (int i = 0; i < N; i++)
    v[i] = f[i];
  return v;
}


template <int N>
void setvec (TValue *res, const glm::vec<N, float> &v) {
  // Slots beyond N are stored as 0, so no stale floats end up in a vec2 or vec3.
  float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < N; i++)
    f[i] = v[i];
  setvecvalue(res, N == 2 ? LUA_VVECTOR2 : N == 3 ? LUA_VVECTOR3 : LUA_VVECTOR4, f);
}


/*
** Matrix results are computed into a record first, then copied into a
** new object: 'res' may alias an operand. The collector may run only
** once the result is anchored in 'res'.
*/
struct MatResult {
  alignas(16) float m[16];
  int columns;
  int rows;
};

void setmatrix (lua_State *L, TValue *res, const MatResult &r) {
  Matrix *m = luaMat_new(L);
  // Copies the packed array whole, so the record must use the same column packing as a Matrix.
  // vecglm::store and the loops over all sixteen floats both provide that.
  std::memcpy(m->m, r.m, sizeof r.m);
  m->columns = r.columns;
  m->rows = r.rows;
  setmatvalue(L, res, m);
  luaC_checkGC(L);
}


template <int C, int R>
void storeresult (MatResult &r, const Mat<C, R> &m) {
  vecglm::store<C, R>(m, r.m);
  r.columns = C;
  r.rows = R;
}


// The operator receives the element first and the scalar second. Callers with the number on the
// left pass a lambda that swaps them back. Running over all sixteen floats makes the loop
// independent of the shape's packing.
template <typename Op>
int matscalar (lua_State *L, const Matrix *a, float s, TValue *res, Op op) {
  MatResult r;
  for (int i = 0; i < 16; i++)
    r.m[i] = op(a->m[i], s);
  r.columns = a->columns;
  r.rows = a->rows;
  setmatrix(L, res, r);
  return 1;
}


template <typename Op>
int matelements (lua_State *L, const Matrix *a, const Matrix *b, TValue *res, Op op) {
  MatResult r;
  // Equal shapes are required because the packing depends on the row count; only then does the
  // same index mean the same element in both arrays.
  if (a->columns != b->columns || a->rows != b->rows)
    return 0;
  for (int i = 0; i < 16; i++)
    r.m[i] = op(a->m[i], b->m[i]);
  r.columns = a->columns;
  r.rows = a->rows;
  setmatrix(L, res, r);
  return 1;
}


const auto addop = [](float a, float b) { return a + b; };
const auto subop = [](float a, float b) { return a - b; };
const auto mulop = [](float a, float b) { return a * b; };
const auto divop = [](float a, float b) { return a / b; };


/* vector of the matrix's row count times the matrix: one dot per column */
int rowtimesmatrix (const TValue *v, const Matrix *m, TValue *res) {
  // withshape turns the run-time shape into compile-time constants, so GLM's fixed-size types can
  // be used. The vector must have as many components as the matrix has rows: a vec3 times a matrix
  // of 2 columns and 3 rows gives a vec2.
  return vecglm::withshape(m->columns, m->rows, [&](auto c, auto r) {
    constexpr int C = decltype(c)::value, R = decltype(r)::value;
    glm::vec<C, float> out = loadvec<R>(vvalue(v)) * vecglm::load<C, R>(m->m);
    setvec<C>(res, out);
    return 1;
  });
}


int vectortimesmatrix (const TValue *p1, const TValue *p2, TValue *res) {
  const Matrix *m = matvalue(p2);
  // The exact match comes first, so a vec4 with a 4x4 matrix takes the general path and only a
  // vec3 reaches the case below.
  if (vecdim(p1) == m->rows)
    return rowtimesmatrix(p1, m, res);
  if (ttisvector3(p1) && m->columns == 4 && m->rows == 4) {
    const float *f = vvalue(p1);
    // The vec3 is extended with w = 1 and all four results are kept, so the answer is a vec4; the
    // opposite order, in mat_arith, returns a vec3.
    glm::vec4 out = glm::vec4(f[0], f[1], f[2], 1.0f) * vecglm::load<4, 4>(m->m);
    setvec<4>(res, out);
    return 1;
  }
  return 0;
}


/* matrix times a vector of its column count */
int matrixtimesvector (const Matrix *m, const TValue *v, TValue *res) {
  // The caller has checked that the vector's dimension equals the column count. The result has one
  // component per row: 2 columns and 3 rows times a vec2 gives a vec3.
  return vecglm::withshape(m->columns, m->rows, [&](auto c, auto r) {
    constexpr int C = decltype(c)::value, R = decltype(r)::value;
    glm::vec<R, float> out = vecglm::load<C, R>(m->m) * loadvec<C>(vvalue(v));
    setvec<R>(res, out);
    return 1;
  });
}


// Expects 2, 3 or 4; the default branch treats anything else as 4.
template <typename F>
decltype(auto) withcolumns (int columns, F &&f) {
  switch (columns) {
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    default: return f(std::integral_constant<int, 4>{});
  }
}


int matrixproduct (lua_State *L, const Matrix *a, const Matrix *b, TValue *res) {
  // The result takes its columns from b and its rows from a: 2 columns by 3 rows times 4 columns
  // by 2 rows gives 4 columns by 3 rows.
  if (b->rows != a->columns)
    return 0;
  MatResult r;
  vecglm::withshape(a->columns, a->rows, [&](auto c, auto rows) {
    constexpr int C = decltype(c)::value, R = decltype(rows)::value;
    // Only b's column count still needs dispatching, since its row count was shown above to equal
    // C.
    withcolumns(b->columns, [&](auto bc) {
      constexpr int BC = decltype(bc)::value;
      storeresult<BC, R>(r, vecglm::load<C, R>(a->m) * vecglm::load<BC, C>(b->m));
    });
  });
  setmatrix(L, res, r);
  return 1;
}


/* inverse(M) * v and M * inverse(B) for square matrices */
int matrixdivide (lua_State *L, const Matrix *a, const TValue *p2, TValue *res) {
  int n = a->columns;
  // Only square matrices have an inverse, so other shapes are refused before either branch.
  if (a->rows != n)
    return 0;
  if (ttisvector(p2) && !ttisquat(p2)) {
    if (vecdim(p2) != n)
      return 0;
    return withcolumns(n, [&](auto size) {
      constexpr int N = decltype(size)::value;
      // The matrix is the side that gets inverted, so the result x solves M * x = v: a diagonal of
      // 2 and 4 with vec2(4, 4) gives vec2(2, 1).
      setvec<N>(res, glm::inverse(vecglm::load<N, N>(a->m)) * loadvec<N>(vvalue(p2)));
      return 1;
    });
  }
  if (ttismatrix(p2)) {
    const Matrix *b = matvalue(p2);
    if (b->columns != n || b->rows != n)
      return 0;
    MatResult r;
    withcolumns(n, [&](auto size) {
      constexpr int N = decltype(size)::value;
      storeresult<N, N>(r, vecglm::load<N, N>(a->m) * glm::inverse(vecglm::load<N, N>(b->m)));
    });
    setmatrix(L, res, r);
    return 1;
  }
  return 0;
}

}  // namespace


// Handles a number as the first operand, keeping it on the left for subtraction and division: 10 -
// vec2(1, 2) gives vec2(9, 8).
int vec_numarith (lua_State *L, const TValue *n, const TValue *p2,
                  TValue *res, TMS event) {
  float s = tofloat(n);
  if (ttisvector(p2)) {
    float r[4];
    const float *c = vvalue(p2);
    int tag = ttypetag(p2);
    switch (event) {
      case TM_ADD: for (int i = 0; i < 4; i++) r[i] = s + c[i]; break;
      case TM_SUB: for (int i = 0; i < 4; i++) r[i] = s - c[i]; break;
      case TM_MUL: for (int i = 0; i < 4; i++) r[i] = s * c[i]; break;
      case TM_DIV:
        // Division by a quaternion means the number times its inverse, not a division per
        // component: 1 / quat(2, 0, 0, 0) gives 0.5 for w and zeros elsewhere, where dividing by
        // each zero would give infinities.
        if (tag == LUA_VQUAT) {
          Quat q = inverse(toQuat(c));
          setquat(res, {q.w * s, q.x * s, q.y * s, q.z * s});
          return 1;
        }
        for (int i = 0; i < 4; i++) r[i] = s / c[i];
        break;
      default: return 0;
    }
    setlanes(res, tag, r);
    return 1;
  }
  if (ttismatrix(p2)) {
    const Matrix *m = matvalue(p2);
    int square = (m->columns == m->rows);
    switch (event) {
      case TM_ADD:
        // Adding to or subtracting from a number is defined for square matrices only; '&&' makes
        // other shapes return 0 without creating an object.
        return square && matscalar(L, m, s, res, [](float e, float x) { return x + e; });
      case TM_SUB:
        // matscalar passes the element as 'e' and the number as 'x', so x - e restores the written
        // order.
        return square && matscalar(L, m, s, res, [](float e, float x) { return x - e; });
      case TM_MUL: return matscalar(L, m, s, res, [](float e, float x) { return x * e; });
      case TM_DIV: return matscalar(L, m, s, res, [](float e, float x) { return x / e; });
      default: return 0;
    }
  }
  return 0;
}


int vec_arith (lua_State *L, const TValue *p1, const TValue *p2,
               TValue *res, TMS event) {
  switch (event) {
    case TM_ADD: return floatop(p1, p2, res, addop);
    case TM_SUB: return floatop(p1, p2, res, subop);
    case TM_DIV: return floatop(p1, p2, res, divop);
    case TM_MUL:
      // Covers a vector of the same kind and a number. A quaternion or matrix operand makes
      // floatop return 0 without touching 'res', and the cases below then get their turn.
      if (floatop(p1, p2, res, mulop))
        return 1;
      if (ttisquat(p2) && (ttisvector3(p1) || ttisvector4(p1))) {
        // A vector on the left is rotated by the inverse, so for the same q, v * q turns the
        // opposite way from q * v. A vec2 is not accepted.
        setrotated(res, inverse(toQuat(vvalue(p2))), p1);
        return 1;
      }
      if (ttismatrix(p2))
        return vectortimesmatrix(p1, p2, res);
      return 0;
    case TM_MOD:
      // fmod takes the sign of the dividend: -5 and 3 give -2, while Lua's % on numbers gives 1.
      return floatop(p1, p2, res, [](float a, float b) { return std::fmod(a, b); });
    case TM_POW:
      return floatop(p1, p2, res, [](float a, float b) { return std::pow(a, b); });
    case TM_IDIV:
      // Rounds toward minus infinity, as Lua's // does: -7 and 2 give -4.
      return floatop(p1, p2, res, [](float a, float b) { return std::floor(a / b); });
    case TM_BAND:
      return intop(p1, p2, res, [](lua_Integer a, lua_Integer b) { return a & b; });
    case TM_BOR:
      return intop(p1, p2, res, [](lua_Integer a, lua_Integer b) { return a | b; });
    case TM_BXOR:
      return intop(p1, p2, res, [](lua_Integer a, lua_Integer b) { return a ^ b; });
    case TM_SHL: return intop(p1, p2, res, shiftleft);
    case TM_SHR: return intop(p1, p2, res, shiftright);
    case TM_UNM: {
      float r[4];
      // Subtracting from zero turns a component of 0 into 0, where a plain negation would give -0
      // and print with a minus sign. The second operand is not looked at.
      lanes(vvalue(p1), 0.0f, r, [](float a, float zero) { return zero - a; });
      setlanes(res, ttypetag(p1), r);
      return 1;
    }
    default: return 0;
  }
}


// The first operand must be a quaternion. Unlike vectors, it supports addition and subtraction
// only with another quaternion, and each operator tests the second operand's kind before reading
// it.
int quat_arith (const TValue *p1, const TValue *p2, TValue *res, TMS event) {
  Quat q = toQuat(vvalue(p1));
  switch (event) {
    case TM_ADD: case TM_SUB: {
      if (!ttisquat(p2))
        return 0;
      Quat o = toQuat(vvalue(p2));
      if (event == TM_ADD)
        setquat(res, {q.w + o.w, q.x + o.x, q.y + o.y, q.z + o.z});
      else
        setquat(res, {q.w - o.w, q.x - o.x, q.y - o.y, q.z - o.z});
      return 1;
    }
    case TM_MUL:
      if (ttisnumber(p2)) {
        float s = tofloat(p2);
        setquat(res, {q.w * s, q.x * s, q.y * s, q.z * s});
        return 1;
      }
      if (ttisquat(p2)) {
        setquat(res, hamilton(q, toQuat(vvalue(p2))));
        return 1;
      }
      if (ttisvector3(p2) || ttisvector4(p2)) {
        // Only x, y and z are turned; the w of a vec4 passes through. The quaternion is used as it
        // is, so one that is not of unit length also changes the vector's length.
        setrotated(res, q, p2);
        return 1;
      }
      return 0;
    case TM_POW: {
      if (!ttisnumber(p2))
        return 0;
      // Goes through GLM's quaternion type, whose conversion helpers deal with the stored w-first
      // order. For a unit quaternion the exponent scales the rotation angle, so 0.5 gives half the
      // turn.
      glm::quat r = glm::pow(vecglm::toquat(vvalue(p1)), tofloat(p2));
      float f[4];
      vecglm::fromquat(r, f);
      setvecvalue(res, LUA_VQUAT, f);
      return 1;
    }
    case TM_DIV: {
      if (!ttisnumber(p2))
        return 0;
      float s = tofloat(p2);
      // A divisor of zero or of very small size yields the identity quaternion instead of
      // infinities. NaN fails the comparison and so takes the same branch.
      if (std::fabs(s) > 1.1920928955078125e-07f)
        setquat(res, {q.w / s, q.x / s, q.y / s, q.z / s});
      else  /* also NaN */
        setquat(res, {1.0f, 0.0f, 0.0f, 0.0f});
      return 1;
    }
    case TM_UNM:
      setquat(res, {-q.w, -q.x, -q.y, -q.z});
      return 1;
    default: return 0;
  }
}


int mat_arith (lua_State *L, const TValue *p1, const TValue *p2,
               TValue *res, TMS event) {
  const Matrix *m = matvalue(p1);
  // Numbers are settled here completely, so the switch below, negation included, is reached only
  // with another kind of second operand.
  if (ttisnumber(p2)) {
    float s = tofloat(p2);
    switch (event) {
      case TM_ADD: return matscalar(L, m, s, res, addop);
      case TM_SUB: return matscalar(L, m, s, res, subop);
      case TM_MUL: return matscalar(L, m, s, res, mulop);
      case TM_DIV: return matscalar(L, m, s, res, divop);
      default: return 0;
    }
  }
  switch (event) {
    case TM_ADD:
      // The kind is tested before matvalue reads the operand; '&&' turns a mismatch into the 0
      // that reports an unsupported pair.
      return ttismatrix(p2) && matelements(L, m, matvalue(p2), res, addop);
    case TM_SUB:
      return ttismatrix(p2) && matelements(L, m, matvalue(p2), res, subop);
    case TM_MUL:
      // Must come before the general vector test, which would refuse a vec3 for four columns. The
      // vec3 is treated as a point with w = 1, so translation applies: a fourth column of (5, 0,
      // 0, 1) on an otherwise identity matrix moves (1, 2, 3) to (6, 2, 3). The resulting w is
      // dropped without dividing by it.
      if (ttisvector3(p2) && m->columns == 4 && m->rows == 4) {
        const float *f = vvalue(p2);
        glm::vec4 out = vecglm::load<4, 4>(m->m) * glm::vec4(f[0], f[1], f[2], 1.0f);
        setvvalue(res, LUA_VVECTOR3, out.x, out.y, out.z, 0.0f);
        return 1;
      }
      // Quaternions are kept out explicitly; otherwise their four components could pass as a vec4.
      if (ttisvector(p2) && !ttisquat(p2))
        return vecdim(p2) == m->columns && matrixtimesvector(m, p2, res);
      if (ttismatrix(p2))
        return matrixproduct(L, m, matvalue(p2), res);
      return 0;
    case TM_DIV:
      return matrixdivide(L, m, p2, res);
    case TM_UNM:
      // Subtracts from zero like the vector case, so zero elements do not turn into -0.
      return matscalar(L, m, 0.0f, res, [](float e, float zero) { return zero - e; });
    default: return 0;
  }
}
