-- The plane sub-table: operators and transforms, constructors, side tests,
-- points on the plane, projections and matrices, distances, containment,
-- crossings and clipping. A plane is its normal n and offset d, the points
-- with n . x = d.
local Z = "vec3(0, 0, 1), 0"
local Z1 = "vec3(0, 0, 1), 1"
return {
  -- operators
  { "glm.plane.operator_negate(vec3(1, 2, 3), 4)", "vec3(-1.000000, -2.000000, -3.000000), 4.0" },
  { "glm.plane.reverseNormal(vec3(1, 2, 3), 4)", "vec3(-1.000000, -2.000000, -3.000000), -4.0" },
  { "glm.plane.operator_add(" .. Z .. ", vec3(0, 0, 5))", "vec3(0.000000, 0.000000, 1.000000), -5.0" },
  { "glm.plane.operator_sub(" .. Z .. ", vec3(0, 0, 5))", "vec3(0.000000, 0.000000, 1.000000), 5.0" },
  { "glm.plane.operator_add(" .. Z .. ", 5)", "error: bad argument #3 to 'operator_add' (vector3 expected, got number)" },
  -- the transform comes first; a scale divides the normal, a translation moves the offset
  { "glm.plane.operator_mul(mat3(2), " .. Z1 .. ")", "vec3(0.000000, 0.000000, 0.500000), 1.0" },
  { "glm.plane.operator_mul(mat4(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0), vec4(0, 0, 3, 1)), " .. Z1 .. ")",
    "vec3(0.000000, 0.000000, 1.000000), 4.0" },
  { "glm.plane.operator_mul(mat4x3(vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(0, 0, 3)), " .. Z1 .. ")",
    "vec3(0.000000, 0.000000, 1.000000), 4.0" },
  -- three columns ignore a fourth row
  { "glm.plane.operator_mul(mat3x4(vec4(1, 0, 0, 5), vec4(0, 1, 0, 5), vec4(0, 0, 2, 5)), " .. Z1 .. ")",
    "vec3(0.000000, 0.000000, 0.500000), 1.0" },
  { "glm.plane.operator_mul(glm.angleAxis(math.pi / 2, vec3(1, 0, 0)), " .. Z1 .. ")",
    "vec3(0.000000, -1.000000, 0.000000), 1.0" },
  { "local n, d = glm.plane.operator_mul(mat3(0), " .. Z1 .. "); return n.z ~= n.z, d", "true, 1.0" },
  { "glm.plane.operator_mul(mat2(), " .. Z .. ")", "error: bad argument #1 to 'operator_mul' (invalid matrix dimensions expected, got matrix)" },
  { "glm.plane.operator_mul(2, " .. Z .. ")", "error: bad argument #1 to 'operator_mul' (quat or matrix expected, got number)" },
  { "glm.plane.operator_mul(mat3(), vec3(0, 0, 1), {})", "error: bad argument #3 to 'operator_mul' (number expected, got table)" },
  -- the comparisons are the sphere's
  { "rawequal(glm.plane.equal, glm.sphere.equal), rawequal(glm.plane.notEqual, glm.sphere.notEqual), rawequal(glm.plane.operator_equals, glm.sphere.operator_equals)",
    "true, true, true" },
  { "glm.plane.operator_equals(" .. Z .. ", " .. Z .. "), glm.plane.equal(" .. Z .. ", vec3(0, 0, 1), 1e-8), glm.plane.notEqual(" .. Z .. ", vec3(0, 0, 1), 0.5, 1.0)",
    "true, true, false" },
  { "glm.plane.equal(" .. Z .. ", " .. Z .. ", nil)", "error: bad argument #5 to 'equal' (expected none, number or vector expected, got nil)" },

  -- constructors
  { "glm.plane.fromRay(vec3(0, 0, 1), vec3(1, 0, 0), vec3(1, 0, 1))", "vec3(0.000000, 0.000000, 1.000000), 1.0" },
  { "rawequal(glm.plane.fromLine, glm.plane.fromRay)", "true" },
  { "glm.plane.fromRay(vec3(0, 0, 1), vec3(2, 0, 0), vec3(1, 0, 3))", "vec3(0.000000, 0.000000, 1.000000), 1.0" },
  { "glm.plane.fromLineSegment(vec3(0, 0, 2), vec3(2, 0, 2), vec3(0, 0, 3))", "vec3(0.000000, 0.000000, 1.000000), 2.0" },
  { "glm.plane.fromPointNormal(vec3(1, 1, 1), vec3(0, 0, 2))", "vec3(0.000000, 0.000000, 2.000000), 2.0" },
  { "glm.plane.fromPoints(vec3(0, 0, 1), vec3(1, 0, 1), vec3(0, 1, 1))", "vec3(0.000000, 0.000000, 1.000000), 1.0" },
  { "glm.plane.fromPoints(vec3(0, 0, 1), vec3(1, 0, 1), vec3(1, 0, 1))", "vec3(0.000000, 0.000000, 1.000000), 0.0" },
  { "glm.plane.fromPoints(vec3(0, 0, 0), vec3(1, 1, 1), vec3(2, 2, 2))", "vec3(0.000000, 0.000000, 1.000000), 0.0" },
  { "glm.plane.fromPoints(vec3(0, 0, 0), vec3(1, 1, 1), vec2(2, 2))", "error: bad argument #3 to 'fromPoints' (vector3 expected, got vector)" },

  -- tests
  { "glm.plane.isDegenerate(vec3(0, 0, 0), 1), glm.plane.isDegenerate(vec3(0, 0, 1), 1/0), glm.plane.isDegenerate(vec3(0/0, 0, 1), 0), glm.plane.isDegenerate(" .. Z1 .. ")",
    "true, true, true, false" },
  { "glm.plane.isParallel(" .. Z .. ", vec3(0, 0, -1), 0), glm.plane.isParallel(" .. Z .. ", vec3(0, 0, 1), 7), glm.plane.isParallel(" .. Z .. ", vec3(0, 0.1, 1), 0, 0.5), glm.plane.isParallel(" .. Z .. ", vec3(0, 0.5, 1), 0, 0.5)",
    "false, true, true, false" },
  { "glm.plane.isParallel(" .. Z .. ", vec3(0, 0, 1), {})", "error: bad argument #4 to 'isParallel' (number expected, got table)" },
  { "glm.plane.areOnSameSide(" .. Z .. ", vec3(0, 0, 1), vec3(5, 0, 2)), glm.plane.areOnSameSide(" .. Z .. ", vec3(0, 0, 1), vec3(0, 0, -1)), glm.plane.areOnSameSide(" .. Z .. ", vec3(0, 0, 0), vec3(0, 0, -1))",
    "true, false, true" },
  { "glm.plane.examineSide(" .. Z .. ", vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)), glm.plane.examineSide(" .. Z .. ", vec3(0, 0, 1), vec3(1, 0, -1), vec3(0, 1, 0)), glm.plane.examineSide(" .. Z .. ", vec3(0, 0, -1), vec3(1, 0, -1), vec3(0, 1, -2))",
    "1, 0, -1" },
  { "glm.plane.examineSide(" .. Z .. ", vec3(0, 0, 1), vec3(1, 0, -0.5), vec3(0, 1, 0), 1), glm.plane.examineSide(" .. Z .. ", vec3(0, 0, 1), vec3(1, 0, -0.5), vec3(0, 1, 0), 0.25)",
    "1, 0" },
  { "glm.plane.isInPositiveDirection(" .. Z1 .. ", vec3(1, 0, 0)), glm.plane.isInPositiveDirection(" .. Z1 .. ", vec3(0, 0, -1)), glm.plane.isOnPositiveSide(" .. Z1 .. ", vec3(0, 0, 1)), glm.plane.isOnPositiveSide(" .. Z1 .. ", vec3(0, 0, 0.5))",
    "true, false, true, false" },
  { "glm.plane.passesThroughOrigin(" .. Z .. "), glm.plane.passesThroughOrigin(" .. Z1 .. "), glm.plane.passesThroughOrigin(" .. Z1 .. ", 2), glm.plane.passesThroughOrigin(" .. Z1 .. ", nil)",
    "true, false, true, false" },
  -- a cosine, not an angle
  { "glm.plane.angle(" .. Z .. ", vec3(1, 0, 0), 5), glm.plane.angle(" .. Z .. ", vec3(0, 0, -1), 5)", "0.0, -1.0" },

  -- points on the plane
  { "glm.plane.pointOnPlane(vec3(0, 0, 2), 3)", "vec3(0.000000, 0.000000, 6.000000)" },
  { "glm.plane.point(vec3(0, 0, 1), 2, 0, 0), glm.plane.point(vec3(0, 0, 1), 2, 0, 0, vec3(3, 4, 9)), glm.plane.point(vec3(0, 0, 1), 2, 1, 2)",
    "vec3(0.000000, 0.000000, 2.000000), vec3(3.000000, 4.000000, 2.000000), vec3(1.000000, 2.000000, 2.000000)" },
  { "glm.plane.point(vec3(0, 0, -1), 0, 1, 2), glm.plane.point(vec3(1, 0, 0), 0, 1, 2)",
    "vec3(1.000000, -2.000000, 0.000000), vec3(0.000000, 2.000000, -1.000000)" },
  { "glm.plane.point(vec3(0, 0, 1), 2, 1)", "error: bad argument #4 to 'point' (number expected, got no value)" },
  { "glm.plane.point(vec3(0, 0, 1), 2, 1, 2, nil)", "error: bad argument #5 to 'point' (vector3 expected, got nil)" },
  -- straight through, and total internal reflection
  { "glm.plane.refract(" .. Z .. ", vec3(0, 0, -1), 1, 1), glm.plane.refract(" .. Z .. ", glm.normalize(vec3(1, 0, -0.1)), 1.5, 1)",
    "vec3(0.000000, 0.000000, -1.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "local r = glm.plane.refract(" .. Z .. ", glm.normalize(vec3(1, 0, -1)), 1, 1.5); return math.abs(r.x - math.sqrt(0.5) / 1.5) < 1e-6, r.z < 0",
    "true, true" },

  -- projections
  { "glm.plane.project(" .. Z1 .. ", vec3(3, 4, 5)), glm.plane.project(vec3(0, 0, 2), 2, vec3(3, 4, 5))",
    "vec3(3.000000, 4.000000, 1.000000), vec3(3.000000, 4.000000, -11.000000)" },
  { "glm.plane.projectLine(" .. Z1 .. ", vec3(1, 1, 3), vec3(2, 0, 2))", "vec3(1.000000, 1.000000, 1.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { "rawequal(glm.plane.projectRay, glm.plane.projectLine)", "true" },
  { "glm.plane.projectSegment(" .. Z1 .. ", vec3(1, 1, 3), vec3(2, 2, -3))", "vec3(1.000000, 1.000000, 1.000000), vec3(2.000000, 2.000000, 1.000000)" },
  { "glm.plane.projectTriangle(" .. Z .. ", vec3(1, 0, 3), vec3(0, 1, -3), vec3(1, 1, 1))",
    "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000), vec3(1.000000, 1.000000, 0.000000)" },
  { "glm.plane.projectToNegativeHalf(" .. Z .. ", vec3(1, 1, 2)), glm.plane.projectToNegativeHalf(" .. Z .. ", vec3(1, 1, -2))",
    "vec3(1.000000, 1.000000, 0.000000), vec3(1.000000, 1.000000, -2.000000)" },
  { "glm.plane.projectToPositiveHalf(" .. Z .. ", vec3(1, 1, 2)), glm.plane.projectToPositiveHalf(" .. Z .. ", vec3(1, 1, -2))",
    "vec3(1.000000, 1.000000, 2.000000), vec3(1.000000, 1.000000, 0.000000)" },
  { "glm.plane.mirror(" .. Z1 .. ", vec3(5, 0, 3)), glm.plane.mirror(" .. Z1 .. ", vec3(5, 0, 1))", "vec3(5.000000, 0.000000, -1.000000), vec3(5.000000, 0.000000, 1.000000)" },

  -- matrices: 4 columns of 3 rows, into a matrix passed third
  { "local m = glm.plane.orthoProjection(vec3(0, 0, 1), 2); return m[1], m[2], m[3], m[4]",
    "vec3(1.000000, -0.000000, -0.000000), vec3(-0.000000, 1.000000, -0.000000), vec3(-0.000000, -0.000000, 0.000000), vec3(0.000000, 0.000000, 2.000000)" },
  { "local m = glm.plane.mirrorMatrix(vec3(0, 0, 1), 2, 5); return m[3], m[4]", "vec3(-0.000000, -0.000000, -1.000000), vec3(0.000000, 0.000000, 4.000000)" },
  { "local out = mat2(); local m = glm.plane.orthoProjection(vec3(1, 0, 0), 3, out); return same_object(m, out), #out, out[1], out[4]",
    "true, 4, vec3(0.000000, -0.000000, -0.000000), vec3(3.000000, 0.000000, 0.000000)" },
  { "local m = glm.plane.mirrorMatrix(glm.normalize(vec3(1, 2, 2)), 3); local x = vec3(4, -1, 7); return glm.length(m * vec4(x, 1) - glm.plane.mirror(glm.normalize(vec3(1, 2, 2)), 3, x)) < 1e-5",
    "true" },

  -- distances
  { "glm.plane.distance(" .. Z1 .. ", vec3(4, 4, -2)), glm.plane.signedDistance(" .. Z1 .. ", vec3(4, 4, -2))", "3.0, -3.0" },
  { "glm.plane.distanceSegment(" .. Z .. ", vec3(0, 0, -1), vec3(0, 0, 1)), glm.plane.distanceSegment(" .. Z .. ", vec3(0, 0, 3), vec3(0, 0, 2)), glm.plane.distanceSegment(" .. Z .. ", vec3(0, 0, -3), vec3(0, 0, -2))",
    "0.0, 2.0, 2.0" },
  { "glm.plane.distanceSphere(" .. Z .. ", vec3(0, 0, 5), 2), glm.plane.distanceSphere(" .. Z .. ", vec3(0, 0, -5), 6), glm.plane.distanceSphere(" .. Z .. ", vec3(0, 0, 0/0), 1)",
    "3.0, 0.0, 0.0" },
  { "glm.plane.signedDistanceSegment(" .. Z .. ", vec3(0, 0, 2), vec3(0, 0, 5)), glm.plane.signedDistanceSegment(" .. Z .. ", vec3(0, 0, -5), vec3(0, 0, -2)), glm.plane.signedDistanceSegment(" .. Z .. ", vec3(0, 0, -1), vec3(0, 0, 1))",
    "2.0, -2.0, 0.0" },
  { "glm.plane.signedDistanceRay(" .. Z .. ", vec3(0, 0, 3), vec3(0, 0, 1)), glm.plane.signedDistanceRay(" .. Z .. ", vec3(0, 0, 3), vec3(0, 0, -1)), glm.plane.signedDistanceRay(" .. Z .. ", vec3(0, 0, -3), vec3(1, 0, 0)), glm.plane.signedDistanceRay(" .. Z .. ", vec3(0, 0, -3), vec3(0, 0, -1))",
    "3.0, 0.0, -3.0, -3.0" },
  { "glm.plane.signedDistanceLine(" .. Z .. ", vec3(0, 0, 3), vec3(0, 1, 1)), glm.plane.signedDistanceLine(" .. Z .. ", vec3(0, 0, -3), vec3(1, 0, 0))", "0.0, -3.0" },
  { "glm.plane.signedDistanceAABB(" .. Z .. ", vec3(0, 0, 2), vec3(1, 1, 4)), glm.plane.signedDistanceAABB(vec3(0, 0, -1), 0, vec3(0, 0, 2), vec3(1, 1, 4)), glm.plane.signedDistanceAABB(" .. Z .. ", vec3(0, 0, -1), vec3(1, 1, 4))",
    "2.0, -2.0, 0.0" },
  { "glm.plane.signedDistanceSphere(" .. Z .. ", vec3(0, 0, 5), 2), glm.plane.signedDistanceSphere(" .. Z .. ", vec3(0, 0, -5), 2), glm.plane.signedDistanceSphere(" .. Z .. ", vec3(0, 0, 1), 2)",
    "3.0, -3.0, 0.0" },
  { "glm.plane.signedDistanceTriangle(" .. Z .. ", vec3(0, 0, 4), vec3(1, 0, 2), vec3(0, 1, 3)), glm.plane.signedDistanceTriangle(" .. Z .. ", vec3(0, 0, 4), vec3(1, 0, -2), vec3(0, 1, 3))",
    "2.0, 0.0" },

  -- closest points
  { "glm.plane.closestPointRay(" .. Z .. ", vec3(1, 2, 3), vec3(0, 0, 1)), glm.plane.closestPointRay(" .. Z .. ", vec3(1, 2, 3), vec3(1, 0, -1)), glm.plane.closestPointRay(" .. Z .. ", vec3(1, 2, 3), vec3(1, 0, 0))",
    "vec3(1.000000, 2.000000, 0.000000), vec3(4.000000, 2.000000, 0.000000), vec3(1.000000, 2.000000, 0.000000)" },
  { "glm.plane.closestPointSegment(" .. Z .. ", vec3(0, 0, -1), vec3(2, 0, 3)), glm.plane.closestPointSegment(" .. Z .. ", vec3(0, 0, 2), vec3(2, 0, 3)), glm.plane.closestPointSegment(" .. Z1 .. ", vec3(0, 0, 3), vec3(2, 0, 3))",
    "vec3(0.500000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000), vec3(2.000000, 0.000000, 1.000000)" },
  { "glm.plane.closestPointSegment(" .. Z .. ", vec3(0, 0, -1), vec3(2, 0, -1)), glm.plane.closestPointSegment(vec3(0, 0, 1), -2, vec3(0, 0, 1), vec3(2, 0, -1))",
    "vec3(2.000000, 0.000000, 0.000000), vec3(2.000000, 0.000000, -2.000000)" },

  -- containment
  { "glm.plane.contains(" .. Z .. ", vec3(5, 5, 1e-8)), glm.plane.contains(" .. Z .. ", vec3(5, 5, 0.1)), glm.plane.contains(" .. Z .. ", vec3(5, 5, 0.1), 0.2), glm.plane.contains(" .. Z .. ", vec3(5, 5, 0.1), nil)",
    "true, false, true, false" },
  { "glm.plane.containsLine(" .. Z .. ", vec3(1, 1, 0), vec3(1, 1, 0)), glm.plane.containsLine(" .. Z .. ", vec3(1, 1, 0), vec3(1, 1, 0.1)), glm.plane.containsLine(" .. Z .. ", vec3(1, 1, 0), vec3(1, 0, 0.1), 0.1), rawequal(glm.plane.containsRay, glm.plane.containsLine)",
    "true, false, true, true" },
  { "glm.plane.containsSegment(" .. Z .. ", vec3(1, 1, 0), vec3(4, 1, 0)), glm.plane.containsSegment(" .. Z .. ", vec3(1, 1, 0), vec3(4, 1, 0.5)), glm.plane.containsSegment(" .. Z .. ", vec3(1, 1, 0), vec3(4, 1, 0.5), 0.5)",
    "true, false, true" },
  -- b is read (and checked) even when a fails
  { "glm.plane.containsSegment(" .. Z .. ", vec3(1, 1, 9), 4)", "error: bad argument #4 to 'containsSegment' (vector3 expected, got number)" },
  { "glm.plane.containsTriangle(" .. Z .. ", vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)), glm.plane.containsTriangle(" .. Z .. ", vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 1)), glm.plane.containsTriangle(" .. Z .. ", vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 1), 1)",
    "true, false, true" },

  -- crossings
  { "glm.plane.intersectsLine(" .. Z1 .. ", vec3(0, 0, 0), vec3(1, 0, 0))", "false, 0.0" },
  { "glm.plane.intersectsLine(" .. Z1 .. ", vec3(0, 0, 1), vec3(1, 0, 0))", "true, 0.0" },
  { "glm.plane.intersectsLine(" .. Z1 .. ", vec3(0, 0, 3), vec3(0, 0, 1))", "true, -2.0" },
  -- a direction nearly parallel to the plane meets it only within 2^-23 of the origin
  { "local hit, t = glm.plane.intersectsLine(" .. Z .. ", vec3(0, 0, 1e-16), vec3(1, 0, 1e-8)); return hit, t < 0 and t > -2e-8", "true, true" },
  -- so an origin within 2^-23 of the plane does not count then
  { "glm.plane.intersectsLine(" .. Z .. ", vec3(0, 0, 1e-9), vec3(1, 0, 1e-8))", "false, 0.0" },
  { "glm.plane.intersectsRay(" .. Z1 .. ", vec3(0, 0, 3), vec3(0, 0, 1))", "false, -2.0" },
  { "glm.plane.intersectsRay(" .. Z1 .. ", vec3(0, 0, 3), vec3(0, 0, -2))", "true, 1.0" },
  { "glm.plane.intersectsSegment(" .. Z .. ", vec3(0, 0, -1), vec3(0, 0, 3))", "true, 0.25" },
  { "glm.plane.intersectsSegment(" .. Z .. ", vec3(0, 0, 1), vec3(0, 0, 3))", "false, -0.5" },
  { "glm.plane.intersectsSegment(" .. Z .. ", vec3(0, 0, 1), vec3(2, 0, 1))", "false, 0.0" },
  { "glm.plane.intersectsTriangle(" .. Z .. ", vec3(0, 0, 1), vec3(1, 0, 2), vec3(0, 1, -1)), glm.plane.intersectsTriangle(" .. Z .. ", vec3(0, 0, 1), vec3(1, 0, 2), vec3(0, 1, 3)), glm.plane.intersectsTriangle(" .. Z .. ", vec3(0, 0, 0), vec3(1, 0, 2), vec3(0, 1, 3))",
    "true, false, true" },
  { "glm.plane.intersectsSphere(" .. Z .. ", vec3(0, 0, 2), 2), glm.plane.intersectsSphere(" .. Z .. ", vec3(0, 0, -2.5), 2)", "true, false" },
  { "glm.plane.intersectsAABB(" .. Z1 .. ", vec3(0, 0, 0), vec3(1, 1, 1)), glm.plane.intersectsAABB(" .. Z1 .. ", vec3(0, 0, 2), vec3(1, 1, 3)), glm.plane.intersectsAABB(glm.normalize(vec3(1, 1, 0)), 0.7, vec3(0, 0, 0), vec3(1, 1, 1))",
    "true, false, true" },
  { "glm.plane.intersectsPlane(vec3(1, 0, 0), 1, vec3(0, 1, 0), 2, vec3(0, 0, 1), 3)", "true, vec3(1.000000, 2.000000, 3.000000)" },
  -- the determinant keeps its sign: the same planes in another order miss
  { "glm.plane.intersectsPlane(vec3(0, 1, 0), 2, vec3(1, 0, 0), 1, vec3(0, 0, 1), 3)", "false" },
  { "glm.plane.intersectsPlane(vec3(1, 0, 0), 1, vec3(1, 0, 0), 2, vec3(0, 0, 1), 3)", "false" },
  { "glm.plane.intersectsPlane(vec3(1, 0, 0), 1, vec3(0, 1, 0), 2, vec3(0, 0, 1))", "error: bad argument #6 to 'intersectsPlane' (number expected, got no value)" },
  { "glm.plane.intersectsTriangle == glm.plane.intersectsTriangle, glm.plane.intersectsRay ~= glm.plane.intersectsLine", "true, true" },

  -- clipping keeps the positive side
  { "glm.plane.clipSegment(" .. Z .. ", vec3(0, 0, -1), vec3(0, 0, -3))", "vec3(0.000000, 0.000000, -1.000000), vec3(0.000000, 0.000000, -3.000000)" },
  { "glm.plane.clipSegment(" .. Z .. ", vec3(0, 0, -1), vec3(0, 0, 3))", "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 3.000000)" },
  { "glm.plane.clipSegment(" .. Z .. ", vec3(0, 0, 3), vec3(0, 0, -1))", "vec3(0.000000, 0.000000, 3.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.plane.clipLine(" .. Z .. ", vec3(0, 0, -1), vec3(1, 0, 0))", "0, vec3(0.000000, 0.000000, -1.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.plane.clipLine(" .. Z .. ", vec3(0, 0, 1), vec3(1, 0, 0))", "2, vec3(0.000000, 0.000000, 1.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.plane.clipLine(" .. Z .. ", vec3(0, 0, 2), vec3(0, 0, -1))", "1, vec3(0.000000, 0.000000, 0.000000), vec3(-0.000000, -0.000000, 1.000000)" },
  { "glm.plane.clipLine(" .. Z .. ", vec3(0, 0, -2), vec3(1, 0, 1))", "1, vec3(2.000000, 0.000000, 0.000000), vec3(1.000000, 0.000000, 1.000000)" },
  { "select('#', glm.plane.clipTriangle(" .. Z .. ", vec3(0, 0, -1), vec3(1, 0, -1), vec3(0, 1, -1))), glm.plane.clipTriangle(" .. Z .. ", vec3(0, 0, -1), vec3(1, 0, -1), vec3(0, 1, -1))",
    "1, nil" },
  -- a vertex on the plane counts as positive
  { "glm.plane.clipTriangle(" .. Z .. ", vec3(0, 0, 0), vec3(1, 0, -1), vec3(0, 1, -1))",
    "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.plane.clipTriangle(" .. Z .. ", vec3(0, 0, 1), vec3(1, 0, 2), vec3(0, 1, 0))",
    "vec3(0.000000, 0.000000, 1.000000), vec3(1.000000, 0.000000, 2.000000), vec3(0.000000, 1.000000, 0.000000)" },
  -- one vertex above: the corner triangle, in the input's winding
  { "glm.plane.clipTriangle(" .. Z .. ", vec3(0, 0, -1), vec3(2, 0, 1), vec3(0, 2, -1))",
    "vec3(2.000000, 0.000000, 1.000000), vec3(1.000000, 1.000000, -0.000000), vec3(1.000000, 0.000000, 0.000000)" },
  -- two vertices above: the quadrilateral from the crossing on the edge
  -- after the lone vertex, as two triangles split along its diagonal
  { "glm.plane.clipTriangle(" .. Z .. ", vec3(0, 0, 1), vec3(2, 0, -1), vec3(0, 2, 1))",
    "vec3(1.000000, 1.000000, 0.000000), vec3(0.000000, 2.000000, 1.000000), vec3(0.000000, 0.000000, 1.000000), vec3(1.000000, 1.000000, 0.000000), vec3(0.000000, 0.000000, 1.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.plane.clipTriangle(" .. Z .. ", vec3(0, 0, 1), vec3(2, 0, -1))", "error: bad argument #5 to 'clipTriangle' (vector3 expected, got no value)" },
  -- the pieces lie on the positive side, keep the winding, and with the
  -- pieces of the reversed plane cover the triangle's area
  { [[local function area(a, b, c) return glm.length(glm.cross(b - a, c - a)) / 2 end
      local function normal(a, b, c) return glm.cross(b - a, c - a) end
      local worst, below, flipped = 0, 0, 0
      for i = 1, 2000 do
        local v = {}
        for k = 1, 3 do v[k] = vec3(math.sin(i * 1.7 + k) * 3, math.cos(i * 0.9 + k * 2) * 3, math.sin(i * 2.3 * k)) end
        local n = glm.normalize(vec3(math.sin(i), math.cos(i * 1.1), math.sin(i * 0.3) + 0.1))
        local d = math.sin(i * 0.77) * 0.5
        local covered = 0
        for _, side in ipairs({1, -1}) do
          local out = table.pack(glm.plane.clipTriangle(n * side, d * side, v[1], v[2], v[3]))
          for j = 1, out.n - 2, 3 do
            local a, b, c = out[j], out[j + 1], out[j + 2]
            covered = covered + area(a, b, c)
            for _, x in ipairs({a, b, c}) do
              if side * (glm.dot(n, x) - d) < -1e-5 then below = below + 1 end
            end
            if area(a, b, c) > 1e-4 and glm.dot(normal(a, b, c), normal(v[1], v[2], v[3])) < 0 then flipped = flipped + 1 end
          end
        end
        local whole = area(v[1], v[2], v[3])
        worst = math.max(worst, math.abs(covered - whole) / (whole + 1e-3))
      end
      return worst < 1e-4, below, flipped]], "true, 0, 0" },
  { "glm.plane.distance(" .. Z .. ", 5)", "error: bad argument #3 to 'distance' (vector3 expected, got number)" },
  { "glm.plane.signedDistance(vec3(0, 0, 1), {}, vec3(0, 0, 0))", "error: bad argument #2 to 'signedDistance' (number expected, got table)" },
  { "glm.plane.clipTriangle(vec4(0, 0, 1, 0), 0, vec3(0, 0, 1), vec3(2, 0, -1), vec3(0, 2, 1))", "error: bad argument #1 to 'clipTriangle' (vector3 expected, got vector)" },
}
