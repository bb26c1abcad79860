#version 120
// Blur_Main_PS: softens the shadow's alpha.
uniform sampler2D Shadow;  // unit 0
uniform float _blur;

const float h = 0.015;

void main() {
  vec2 p = gl_TexCoord[0].xy;
  float a = texture2D(Shadow, p).a;
  a += texture2D(Shadow, p + _blur * vec2(0.0, -h)).a;
  a += texture2D(Shadow, p + _blur * vec2(0.0, h)).a;
  a += texture2D(Shadow, p + _blur * vec2(-h, 0.0)).a;
  a += texture2D(Shadow, p + _blur * vec2(h, 0.0)).a;
  a += texture2D(Shadow, p + _blur * vec2(h, h)).a;
  a += texture2D(Shadow, p + _blur * vec2(-h, -h)).a;
  a += texture2D(Shadow, p + _blur * vec2(h, -h)).a;
  a += texture2D(Shadow, p + _blur * vec2(-h, h)).a;
  a /= 9.0;
  gl_FragColor = a > 0.0 ? vec4(0.0, 0.0, 0.0, a) : vec4(1.0, 1.0, 1.0, a);
}
