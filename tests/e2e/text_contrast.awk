# How far the red and the green texts of a screenshot stand out from what they are drawn on, by
# the WCAG 2 contrast ratio. Reads ImageMagick's pixel listing (`import -window ID txt:-`) and
# prints, for each of the two hues found,
#   HUE BACKGROUND TEXT RATIO N
# BACKGROUND: the commonest colour in the box around the hue's pixels (the folder group's own
# shade for the sizes, the window's for the total); TEXT: the pixel of that hue that stands out
# most, and RATIO its contrast; N: how many of the hue's pixels stand out at least `need` to 1.
# Only rows above the first one holding the colour `buttons` count: the buttons' row, whose
# colours are fixed, lies below.
#   awk -v need=4.5 -v buttons=220,53,69 -f pixel_listing.awk -f text_contrast.awk LISTING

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
    read_header($0)
    next
}

{
    # "X,Y: (R,G,B...)  #HEX  name"
    colour = read_pixel($0)
    x = pixel_x
    y = pixel_y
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
