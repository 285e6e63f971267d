# How far a check box's ticked and unticked states stand apart on screen, by the WCAG 2 contrast
# ratio, from two ImageMagick pixel listings of the same window (`import -window ID txt:-`): the
# first with the box ticked, the second unticked, nothing else changed but the total. Only the
# band left of the sizes (the red text) and level with their rows counts, where the check boxes
# are; the total lies below it. Prints
#   LEFT TOP RIGHT BOTTOM RATIO N
# the box around the pixels that changed, the largest ratio between a pixel's two colours, and
# how many pixels changed by at least `need` to 1.
#   awk -v need=3 -v buttons=220,53,69 -f tick_contrast.awk TICKED UNTICKED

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

FNR == 1 {
    split($0, header, /[:,]/)
    scale = header[4] / 255
    listing++
    next
}

{
    split($1, at, /[,:]/)
    x = at[1] + 0
    y = at[2] + 0
    match($0, /\([0-9.,]+\)/)
    split(substr($0, RSTART + 1, RLENGTH - 2), channel, ",")
    colour = sprintf("%d,%d,%d", channel[1] / scale + 0.5, channel[2] / scale + 0.5,
                     channel[3] / scale + 0.5)
    pixel[listing, x, y] = colour
    if (x > width) width = x
    if (y > height) height = y
    if (listing == 1 && colour == buttons && (above == "" || y < above)) above = y
}

END {
    if (above == "") above = height + 1
    # The sizes: the red text of the ticked listing, above the buttons.
    for (y = 0; y < above; y++)
        for (x = 0; x <= width; x++) {
            split(pixel[1, x, y], c, ",")
            if (!(c[1] > c[2] + 48 && c[1] > c[3] + 48)) continue
            if (red_left == "" || x < red_left) red_left = x
            if (red_top == "") red_top = y
            red_bottom = y
        }
    if (red_left == "") { print "no red sizes found" > "/dev/stderr"; exit 1 }
    best = 1
    count = 0
    for (y = red_top - 8; y <= red_bottom + 8; y++)
        for (x = 0; x < red_left; x++) {
            if (pixel[1, x, y] == pixel[2, x, y]) continue
            if (left == "" || x < left) left = x
            if (right == "" || x > right) right = x
            if (top == "") top = y
            bottom = y
            contrast = ratio(luminance(pixel[1, x, y]), luminance(pixel[2, x, y]))
            if (contrast > best) best = contrast
            if (contrast >= need) count++
        }
    if (left == "") { print "nothing changed left of the sizes" > "/dev/stderr"; exit 1 }
    printf "%d %d %d %d %.2f %d\n", left, top, right, bottom, best, count
}
