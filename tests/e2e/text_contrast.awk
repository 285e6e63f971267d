# How far the red and the green texts of a screenshot stand out from what they are drawn on, by
# the WCAG 2 contrast ratio. Reads ImageMagick's pixel listing (`import -window ID txt:-`) and
# prints, for each of the two hues found,
#   HUE BACKGROUND TEXT RATIO N
# BACKGROUND: the commonest colour in the box around the hue's pixels (the folder group's own
# shade for the sizes, the window's for the total); TEXT: the pixel of that hue that stands out
# most, and RATIO its contrast; N: how many of the hue's pixels stand out at least `need` to 1.
# Only rows above the first one holding the colour `buttons` count: the buttons' row, whose
# colours are fixed, lies below.
#   awk -v need=4.5 -v buttons=220,53,69 -f text_contrast.awk LISTING

function linear(c) {
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4
}
function luminance(colour, c) {
    split(colour, c, ",")
    return 0.2126 * linear(c[1] / 255) + 0.7152 * linear(c[2] / 255) + 0.0722 * linear(c[3] / 255)
}
function ratio(a, b) {
    return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05)
}
function hex(colour, c) {
    split(colour, c, ",")
    return sprintf("#%02x%02x%02x", c[1], c[2], c[3])
}
function hue_of(colour, c) {
    split(colour, c, ",")
    if (c[1] > c[2] + 48 && c[1] > c[3] + 48) return "red"
    if (c[2] > c[1] + 48 && c[2] > c[3] + 48) return "green"
    return ""
}

# The header: "# ImageMagick pixel enumeration: WIDTH,HEIGHT,MAX,srgb".
NR == 1 {
    split($0, header, /[:,]/)
    scale = header[4] / 255
    next
}

{
    # "X,Y: (R,G,B...)  #HEX  name"
    split($1, at, /[,:]/)
    x = at[1] + 0
    y = at[2] + 0
    match($0, /\([0-9.,]+\)/)
    split(substr($0, RSTART + 1, RLENGTH - 2), channel, ",")
    colour = sprintf("%d,%d,%d", channel[1] / scale + 0.5, channel[2] / scale + 0.5,
                     channel[3] / scale + 0.5)
    pixel[x, y] = colour
    if (x > width) width = x
    if (y > height) height = y
    if (colour == buttons && (above == "" || y < above)) above = y
}

END {
    if (above == "") above = height + 1
    for (y = 0; y < above; y++)
        for (x = 0; x <= width; x++) {
            colour = pixel[x, y]
            if (!(colour in hue)) hue[colour] = hue_of(colour)
            h = hue[colour]
            if (h == "") continue
            if (!(h in left) || x < left[h]) left[h] = x
            if (!(h in right) || x > right[h]) right[h] = x
            if (!(h in top)) top[h] = y
            bottom[h] = y
        }
    for (h in left) {
        split("", seen)
        background = ""
        for (y = top[h]; y <= bottom[h]; y++)
            for (x = left[h]; x <= right[h]; x++) {
                colour = pixel[x, y]
                if (++seen[colour] > seen[background]) background = colour
            }
        base = luminance(background)
        best = 0
        enough = 0
        for (colour in seen) {
            if (hue[colour] != h) continue
            contrast = ratio(luminance(colour), base)
            if (contrast > best) {
                best = contrast
                text = colour
            }
            if (contrast >= need) enough += seen[colour]
        }
        printf "%s %s %s %.2f %d\n", h, hex(background), hex(text), best, enough
    }
}
