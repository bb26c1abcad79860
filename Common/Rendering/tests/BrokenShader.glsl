#version 120
// Does not compile: the keying tests prove that such a program fails its material.
uniform sampler2D Picture;
void main() {
  gl_FragColor = texture2D(Picture, gl_TexCoord[0].xy) * undeclared;
}
