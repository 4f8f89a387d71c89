/*
** Explicit matrix arithmetic. Every operand is checked and the whole
** result computed before the output matrix (the argument after the
** operands) is written, so the output may be an operand and a failing
** call changes nothing.
*/

#define LUA_CORE

#include "lprefix.h"

#include <functional>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_results.hpp"
#include "lglm_values.hpp"
#include "matrix/lglm_matrix_rows.hpp"


namespace {

// Adds, subtracts, negates and multiplies matrices for Lua, with vectors and numbers as further
// operands of the product. Multiplication branches on the type of the first argument, and the
// chosen helper then branches on the second. A matrix's run-time columns and rows are turned into
// compile-time constants by withshape or glm_withdim, so the lambda bodies work on fixed-size GLM
// types. Setting base.idx just before PushMat names the argument slot of the output matrix; vector
// results are pushed directly and use no such slot.
[[noreturn]] void invalidstructure (lua_State *L) {
  // The label goes in as an argument, not as the format, so a percent sign in it would not be
  // interpreted.
  luaL_error(L, "%s", glmlabel::invalid_structure);
  std::abort();  /* not reached: the error unwinds */
}

/* a + b or a - b, of a matrix and a scalar or a matrix of its shape */
template <typename Op>
int elementwise (lua_State *L) {
  gLuaBase base(L);
  const TValue *a = gLuaBase::Arg(L, 1);
  // The matrix has to come first: a number as the first operand is rejected here, unlike in
  // glm_mat_mul.
  if (!ttismatrix(a))
    gLuaBase::TypeError(L, 1, glmlabel::number_or_vector_or_matrix);
  const Matrix *m = matvalue(a);
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    vecglm::Mat<C, R> x = vecglm::load<C, R>(m->m);
    vecglm::Mat<C, R> result;
    if (ttisnumber(gLuaBase::Arg(L, 2))) {
      float s;
      gLuaBase::ReadFloat(L, 2, s);
      result = Op{}(x, s);
    }
    else {
      vecglm::Mat<C, R> y;
      // The second matrix must match the shape of the first, because C and R were fixed by
      // argument 1.
      mat_checkshape<C, R>(base, 2, y);
      result = Op{}(x, y);
    }
    base.idx = 3;
    return PushMat<C, R>(base, result);
  });
}

/* the first operand a number or boolean: it scales a matrix */
int scalarfirst (gLuaBase &base) {
  lua_State *L = base.L;
  const TValue *b = gLuaBase::Arg(L, 2);
  // The second operand's type is settled before its dimensions are read through matvalue.
  if (!ttismatrix(b))
    invalidstructure(L);
  const Matrix *m = matvalue(b);
  float s;
  gLuaBase::ReadFloat(L, 1, s);
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    vecglm::Mat<C, R> y;
    mat_checkshape<C, R>(base, 2, y);
    base.idx = 3;
    return PushMat<C, R>(base, s * y);
  });
}

int matrixfirst (gLuaBase &base, const Matrix *m) {
  lua_State *L = base.L;
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    vecglm::Mat<C, R> x = vecglm::load<C, R>(m->m);
    const TValue *b = gLuaBase::Arg(L, 2);
    if (ttisnumber(b)) {
      float s;
      gLuaBase::ReadFloat(L, 2, s);
      base.idx = 3;
      return PushMat<C, R>(base, x * s);
    }
    if (ttisvector(b)) {
      // The product sums over the columns of x, so the vector needs C components and the result
      // has R: a matrix of 2 columns and 3 rows takes a vec2 to a vec3.
      glm_checkvectag(L, 2, glm_vectag(C));
      return glm_pushvec<R>(L, x * glm_tovec<C>(b));
    }
    if (ttismatrix(b)) {
      vecglm::Mat<R, C> y;
      mat_checkshape<R, C>(base, 2, y);
      base.idx = 3;
      return PushMat<R, R>(base, x * y);
    }
    gLuaBase::TypeError(L, 1, glmlabel::number_or_vector_or_matrix);
  });
}

// A number scales the vector, another vector of the same size multiplies it component by component
// (not a dot product), and a matrix treats it as a row vector.
template <int N>
int vectorfirst (gLuaBase &base, const TValue *a) {
  lua_State *L = base.L;
  gVec<N> v = glm_tovec<N>(a);
  const TValue *b = gLuaBase::Arg(L, 2);
  if (ttisnumber(b)) {
    float s;
    gLuaBase::ReadFloat(L, 2, s);
    return glm_pushvec<N>(L, v * s);
  }
  if (ttisvector(b)) {
    glm_checkvectag(L, 2, glm_vectag(N));
    return glm_pushvec<N>(L, v * glm_tovec<N>(b));
  }
  if (ttismatrix(b)) {
    const Matrix *m = matvalue(b);
    // Only the column count needs dispatching, as the rows must equal N; the result has one
    // component per column, so a vec3 times 4 columns of 3 rows gives a vec4.
    return glm_withdim(m->columns, [&](auto C) {
      vecglm::Mat<C, N> y;
      mat_checkshape<C, N>(base, 2, y);
      return glm_pushvec<C>(L, v * y);
    });
  }
  gLuaBase::TypeError(L, 1, glmlabel::number_or_vector_or_matrix);
}

}  // namespace


// The functor without a type argument deduces its operands, which lets one template serve both
// matrix with scalar and matrix with matrix.
int glm_mat_add (lua_State *L) { return elementwise<std::plus<>>(L); }
int glm_mat_sub (lua_State *L) { return elementwise<std::minus<>>(L); }


int glm_mat_negate (lua_State *L) {
  gLuaBase base(L);
  const TValue *a = gLuaBase::Arg(L, 1);
  if (!ttismatrix(a))
    gLuaBase::TypeError(L, 1, glmlabel::matrix);
  const Matrix *m = matvalue(a);
  return vecglm::withshape(m->columns, m->rows, [&](auto C, auto R) {
    // There is a single operand, so the output slot is argument 2 rather than 3.
    base.idx = 2;
    return PushMat<C, R>(base, -vecglm::load<C, R>(m->m));
  });
}


int glm_mat_mul (lua_State *L) {
  gLuaBase base(L);
  const TValue *a = gLuaBase::Arg(L, 1);
  // The switch uses the full type tag, which separates the vector sizes and both booleans; tags
  // not listed end in the type error.
  switch (ttypetag(a)) {
    case LUA_VFALSE: case LUA_VTRUE: case LUA_VNUMINT: case LUA_VNUMFLT:
      return scalarfirst(base);
    case LUA_VMATRIX: return matrixfirst(base, matvalue(a));
    case LUA_VVECTOR2: return vectorfirst<2>(base, a);
    case LUA_VVECTOR3: return vectorfirst<3>(base, a);
    case LUA_VVECTOR4: return vectorfirst<4>(base, a);
    default: gLuaBase::TypeError(L, 1, glmlabel::number_or_vector_or_matrix);
  }
}


namespace {

constexpr gLuaRow rows[] = {
  {"mat_add", glm_mat_add},
  {"mat_sub", glm_mat_sub},
  {"mat_mul", glm_mat_mul},
  {"mat_negate", glm_mat_negate},
};

}  // namespace

const gLuaRows glm_matrix_arith_rows{rows};
