#pragma once
// Angle units, matrix makers, view and projection matrices and quaternion operations over the
// SIMD value types, for the renderer's spherical utilities and white-balance state. Matrices are
// column-major and multiply column vectors; a SIMD quaternion is x, y, z, w in lanes 0 to 3.
// Pure functions: any thread, no allocation.
#include "platform/gpu/SIMD.h"

using platform::simd_float3;
using platform::simd_float3x3;
using platform::simd_float4;
using platform::simd_float4x4;

float degrees_from_radians(float radians);
float radians_from_degrees(float degrees);

simd_float3 vector_lerp(simd_float3 a, simd_float3 b, float t);
simd_float4 vector_lerp(simd_float4 a, simd_float4 b, float t);

// Filled column by column: the first three (or four) values are column 0.
simd_float3x3 matrix_make(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12,
                          float m22);
simd_float4x4 matrix_make(float m00, float m10, float m20, float m30, float m01, float m11, float m21, float m31,
                          float m02, float m12, float m22, float m32, float m03, float m13, float m23, float m33);
simd_float3x3 matrix_make(simd_float3 col0, simd_float3 col1, simd_float3 col2);
simd_float4x4 matrix_make(simd_float4 col0, simd_float4 col1, simd_float4 col2, simd_float4 col3);

// The rotation matrix of q, which is not normalised first.
simd_float3x3 matrix3x3_from_quaternion(simd_float4 q);
simd_float4x4 matrix4x4_from_quaternion(simd_float4 q);

// About the normalised axis.
simd_float3x3 matrix3x3_rotation(float radians, simd_float3 axis);
simd_float3x3 matrix3x3_rotation(float radians, float x, float y, float z);
simd_float4x4 matrix4x4_rotation(float radians, simd_float3 axis);
simd_float4x4 matrix4x4_rotation(float radians, float x, float y, float z);

simd_float3x3 matrix3x3_scale(float sx, float sy, float sz);
simd_float3x3 matrix3x3_scale(simd_float3 s);
simd_float4x4 matrix4x4_scale(float sx, float sy, float sz);
simd_float4x4 matrix4x4_scale(simd_float3 s);
simd_float4x4 matrix4x4_translation(float tx, float ty, float tz);

// A right-handed view matrix.
simd_float4x4 matrix_look_at(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
                             float upX, float upY, float upZ);
// Depth nearZ … farZ maps to 0 … 1.
simd_float4x4 matrix_ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
simd_float4x4 matrix_perspective_right_hand(float fovyRadians, float aspect, float nearZ, float farZ);
simd_float4x4 matrix_perspective_left_hand(float fovyRadians, float aspect, float nearZ, float farZ);
simd_float3x3 matrix3x3_upper_left(const simd_float4x4& m);
simd_float3x3 matrix_inverse_transpose(const simd_float3x3& m);
simd_float4x4 matrix_inverse_transpose(const simd_float4x4& m);

simd_float4 quaternion(float x, float y, float z, float w);
simd_float4 quaternion(simd_float3 v, float w);
// The axis is not normalised.
simd_float4 quaternion_from_axis_angle(simd_float3 axis, float radians);
float quaternion_length(simd_float4 q);
float quaternion_length_squared(simd_float4 q);
// No guard for zero.
simd_float4 quaternion_normalize(simd_float4 q);
float quaternion_angle(simd_float4 q);
simd_float3 quaternion_axis(simd_float4 q);
simd_float4 quaternion_conjugate(simd_float4 q);
simd_float4 quaternion_inverse(simd_float4 q);
// Hamilton product q0·q1.
simd_float4 quaternion_multiply(simd_float4 q0, simd_float4 q1);
// No shortest-path flip; nearly equal quaternions mix linearly.
simd_float4 quaternion_slerp(simd_float4 q0, simd_float4 q1, float t);
