/*
** Text forms of vectors, quaternions and matrices. Every component is
** printed with "%f" (six decimals, no exponent) of the float widened to
** a double; a quaternion prints w first, a matrix column by column.
** Vectors convert implicitly wherever numbers do; matrices only through
** 'tostring' and 'print'.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstdio>

#include "lua.h"

#include "lobject.h"
#include "lvector.h"
#include "vecglm.hpp"


int vec_tostring (const TValue *v, char *buff, size_t size) {
  const float *f = vvalue(v);
  switch (ttypetag(v)) {
    case LUA_VVECTOR2:
      return std::snprintf(buff, size, "vec2(%f, %f)", f[0], f[1]);
    case LUA_VVECTOR3:
      return std::snprintf(buff, size, "vec3(%f, %f, %f)", f[0], f[1], f[2]);
    case LUA_VVECTOR4:
      return std::snprintf(buff, size, "vec4(%f, %f, %f, %f)", f[0], f[1], f[2], f[3]);
    default:
      return std::snprintf(buff, size, "quat(%f, {%f, %f, %f})", f[0], f[1], f[2], f[3]);
  }
}


int mat_tostring (const Matrix *m, char *buff) {
  if (m->columns < 2 || m->columns > 4 || m->rows < 2 || m->rows > 4)
    return 0;
  int len = std::snprintf(buff, LMAT_TEXTBUFF, "mat%dx%d(", m->columns, m->rows);
  for (int k = 0; k < m->columns; k++) {
    const float *c = m->m + vecglm::columnoffset(m->rows, k);
    len += std::snprintf(buff + len, LMAT_TEXTBUFF - len, k == 0 ? "(" : ", (");
    for (int r = 0; r < m->rows; r++)
      len += std::snprintf(buff + len, LMAT_TEXTBUFF - len, r == 0 ? "%f" : ", %f",
                           static_cast<double>(c[r]));
    len += std::snprintf(buff + len, LMAT_TEXTBUFF - len, ")");
  }
  len += std::snprintf(buff + len, LMAT_TEXTBUFF - len, ")");
  return len;
}
