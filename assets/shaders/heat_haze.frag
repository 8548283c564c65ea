// Heat haze: rows of the layer ripple sideways, stronger near the ground, and its warm colours
// pulse slowly. Uniforms: time (s), the layer's width and height, the layer image.
#ifdef GL_ES
precision mediump float;
#endif
uniform float uTime;
uniform float uWidth;
uniform float uHeight;
uniform sampler2D uImage;
varying vec2 vUv;

void main()
{
    float row = floor(vUv.y * uHeight / 4.0);
    float strength = mix(0.0, 3.0, smoothstep(0.35, 1.0, vUv.y));
    float shift = sin(row * 0.7 + uTime * 3.0) * strength / uWidth;
    vec4 c = texture2D(uImage, vec2(vUv.x + shift, vUv.y));
    float pulse = 0.04 * sin(uTime * 1.3) + 0.04;
    c.rgb += vec3(pulse, pulse * 0.4, 0.0) * c.a;
    gl_FragColor = c;
}
