#version 120
// Coloring_Main_PS: saturation, per-channel gain and brightness; alpha passes unchanged.
uniform sampler2D Picture;  // unit 0
uniform float _brightness;
uniform float _red;
uniform float _green;
uniform float _blue;
uniform float _saturation;

void main() {
  vec4 c = texture2D(Picture, gl_TexCoord[0].xy);
  float luminance = dot(c, vec4(0.2125, 0.7154, 0.0721, 0.0));
  vec3 rgb = mix(vec3(luminance), c.rgb, _saturation);
  rgb = rgb * vec3(_red, _green, _blue) + vec3(_brightness);
  gl_FragColor = vec4(rgb, c.a);
}
