\version "2.24.0"
% Ode to Joy (Beethoven, 1824), a melody over a bass, with tempo changes.
\score {
  <<
    \new Staff \relative c'' { \tempo 4 = 120 e4 e f g | g f e d | \tempo 4 = 90 c c d e | e4. d8 d2 | \tempo 4 = 140 e4 e f g | g f e d | c c d e | d4. c8 c2 \bar "|." }
    \new Staff \relative c { \clef bass c2 g' | c, g' | a e | g g, | c g' | c, g' | a e | g c, }
  >>
  \midi { }
}
