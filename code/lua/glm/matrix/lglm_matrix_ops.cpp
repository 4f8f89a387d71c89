/*
** Operations on whole matrices: determinants and inverses of square
** matrices, transposes, element-wise and outer products, columns, rows and
** the test for an affine bottom row. Every check comes before the output
** matrix is written.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_matrix_args.hpp"
#include "lglm_results.hpp"
#include "lglm_values.hpp"
#include "matrix/lglm_matrix_rows.hpp"


namespace {

// An absolute bound on the determinant, not one relative to the size of the elements: a 3x3 matrix
// with 0.001 on its diagonal has a determinant near 1e-9 and falls below it.
constexpr float kEpsilon = 1.1920929e-7f;

/* f(N, the matrix as GLM's N x N) */
template <typename F>
decltype(auto) withsquare (const Matrix *m, F &&f) {
  // Only the column count is read, so callers must have checked that the matrix is square. The
  // loaded matrix is a temporary that lives until f returns, so f must not hand back a reference
  // to it.
  return glm_withdim(m->columns, [&](auto N) { return f(N, vecglm::load<N, N>(m->m)); });
}

/* a square result of the shape of the argument, at output position 2 */
template <typename F>
int squareresult (lua_State *L, F &&f) {
  gLuaBase base(L);
  const Matrix *m = glm_checksquare(L, 1, glmlabel::symmetric_matrix);
  base.idx = 2;
  // The argument is loaded as a copy and f finishes before PushMat writes, so f works on its own
  // values even if the output is the same matrix as the argument.
  return withsquare(m, [&](auto N, const auto &x) { return PushMat<N, N>(base, f(x)); });
}

/* GLM's 2x2 inverseTranspose returns the plain inverse: transpose it */
inline glm::mat2 inversetranspose (const glm::mat2 &m) { return glm::transpose(glm::inverse(m)); }
// These overloads let the generic lambda in glm_inverseTranspose pick the right version by matrix
// size.
inline glm::mat3 inversetranspose (const glm::mat3 &m) { return glm::inverseTranspose(m); }
inline glm::mat4 inversetranspose (const glm::mat4 &m) { return glm::inverseTranspose(m); }

/* a 2x2 matrix has no affine part: its plain inverse */
inline glm::mat2 affineinverse (const glm::mat2 &m) { return glm::inverse(m); }
// Treats the matrix as a 2x2 linear part plus a translation in the last column. The bottom row is
// taken to be (0, 0, 1) and not read, so other values there do not affect the result.
inline glm::mat3 affineinverse (const glm::mat3 &m) { return glm::affineInverse(m); }
// The same with a 3x3 linear part and a bottom row taken as (0, 0, 0, 1).
inline glm::mat4 affineinverse (const glm::mat4 &m) { return glm::affineInverse(m); }

}  // namespace


int glm_determinant (lua_State *L) {
  const Matrix *m = glm_checksquare(L, 1, glmlabel::symmetric_matrix);
  lua_pushnumber(L, withsquare(m, [](auto, const auto &x) { return glm::determinant(x); }));
  return 1;
}

int glm_invertible (lua_State *L) {
  const Matrix *m = glm_checksquare(L, 1, glmlabel::symmetric_matrix);
  float d = withsquare(m, [](auto, const auto &x) { return glm::determinant(x); });
  // A determinant exactly at the bound counts as invertible. A NaN determinant fails the
  // comparison and gives false.
  lua_pushboolean(L, std::fabs(d) >= kEpsilon);
  return 1;
}

// Dispatches on the exact type tag: numbers and booleans give a reciprocal, vectors one per
// component, quaternions and square matrices their GLM inverse. Only the matrix case uses the
// output position.
int glm_inverse (lua_State *L) {
  gLuaBase base(L);
  const TValue *a = gLuaBase::Arg(L, 1);
  switch (ttypetag(a)) {
    case LUA_VFALSE: case LUA_VTRUE: case LUA_VNUMINT: case LUA_VNUMFLT: {
      double d;
      gLuaBase::ReadDouble(L, 1, d);
      // The division is done in floating point even for an integer argument: 4 gives 0.25 and 0
      // gives infinity.
      lua_pushnumber(L, 1.0 / d);
      return 1;
    }
    case LUA_VVECTOR2: case LUA_VVECTOR3: case LUA_VVECTOR4:
      return glm_withdim(vecdim(a), [&](auto N) { return glm_pushvec<N>(L, 1.0f / glm_tovec<N>(a)); });
    case LUA_VQUAT:
      return glm_pushquat(L, glm::inverse(glm_toquat(a)));
    case LUA_VMATRIX: {
      const Matrix *m = glm_checksquare(L, 1, glmlabel::number_or_symmetric_matrix);
      base.idx = 2;
      return withsquare(m, [&](auto N, const auto &x) { return PushMat<N, N>(base, glm::inverse(x)); });
    }
    default: gLuaBase::TypeError(L, 1, glmlabel::number_or_vector_or_matrix);
  }
}

int glm_affineInverse (lua_State *L) {
  return squareresult(L, [](const auto &x) { return affineinverse(x); });
}

int glm_inverseTranspose (lua_State *L) {
  return squareresult(L, [](const auto &x) { return inversetranspose(x); });
}

int glm_transpose (lua_State *L) {
  gLuaBase base(L);
  const Matrix *m = glm_checkmatrix(L, 1, glmlabel::matrix);
  base.idx = 2;
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    // The shape parameters swap places because the result has R columns of C rows: 3 columns of 2
    // rows become 2 columns of 3 rows.
    return PushMat<R, C>(base, glm::transpose(vecglm::load<C, R>(m->m)));
  });
}

int glm_matrixCompMult (lua_State *L) {
  gLuaBase base(L);
  const Matrix *m = glm_checkmatrix(L, 1, glmlabel::matrix);
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    vecglm::Mat<C, R> y;
    // The second matrix must match the C x R shape of the first. This check runs before the cursor
    // moves to the output at position 3.
    mat_checkshape<C, R>(base, 2, y);
    base.idx = 3;
    /* column by column, as GLM's generic path: its four-lane 4x4 path
       does not build with aligned types */
    vecglm::Mat<C, R> x = vecglm::load<C, R>(m->m);
    for (int c = 0; c < C; c++)
      x[c] *= y[c];
    return PushMat<C, R>(base, x);
  });
}

int glm_outerProduct (lua_State *L) {
  gLuaBase base(L);
  const TValue *c = gLuaBase::Arg(L, 1);
  const TValue *r = gLuaBase::Arg(L, 2);
  // The separate quaternion test is needed because a quaternion also passes ttisvector.
  if (!ttisvector(c) || ttisquat(c))
    gLuaBase::TypeError(L, 1, glmlabel::any_vector);
  if (!ttisvector(r) || ttisquat(r))
    gLuaBase::TypeError(L, 2, glmlabel::any_vector);
  base.idx = 3;
  return glm_withdim(vecdim(c), [&](auto N) {
    return glm_withdim(vecdim(r), [&](auto M) {
      // The first vector sets the rows and the second the columns: a vec2 and a vec3 give 3
      // columns of 2 rows, where column j is c times r[j].
      return PushMat<M, N>(base, glm::outerProduct(glm_tovec<N>(c), glm_tovec<M>(r)));
    });
  });
}

int glm_column (lua_State *L) {
  const Matrix *m = glm_checkmatrix(L, 1, glmlabel::matrix);
  std::int32_t k;
  gLuaBase::ReadInt(L, 2, k);
  // Columns count from 0, so a matrix of 3 columns accepts 0, 1 and 2. The test must come first,
  // since the read below goes straight to the matrix storage.
  if (k < 0 || k >= m->columns)
    gLuaBase::ArgError(L, 2, "column index out of range");
  return glm_withdim(m->rows, [&](auto R) {
    return glm_pushvec<R>(L, glm_tovec<R>(m->m + vecglm::columnoffset(R, k)));
  });
}

int glm_row (lua_State *L) {
  const Matrix *m = glm_checkmatrix(L, 1, glmlabel::matrix);
  std::int32_t i;
  gLuaBase::ReadInt(L, 2, i);
  // Rows also count from 0, but an index out of range selects row 0 and raises no error: with 3
  // rows, -1, 0 and 3 all read the first row.
  if (i < 1 || i >= m->rows)
    i = 0;
  return glm_withdim(m->columns, [&](auto C) {
    gVec<C> v;
    // A row is not contiguous in column-major storage, so one element is taken from each column, i
    // places after its start.
    for (int c = 0; c < C; c++)
      v[c] = m->m[vecglm::columnoffset(m->rows, c) + i];
    return glm_pushvec<C>(L, v);
  });
}

int glm_containsProjection (lua_State *L) {
  glm::mat4 m = glm_checkshape<4, 4>(L, 1);
  float eps = glm_readepsilon(L, 2);
  // True means the bottom row is (0, 0, 0, 1) within eps, so an affine matrix gives true and a
  // perspective projection false. The comparisons are strict: an eps of 0 gives false even for the
  // identity.
  bool affine = std::fabs(m[0][3]) < eps && std::fabs(m[1][3]) < eps && std::fabs(m[2][3]) < eps &&
                std::fabs(m[3][3] - 1.0f) < eps;
  lua_pushboolean(L, affine);
  return 1;
}
