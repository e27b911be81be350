#pragma once

// The handset's answers as the AT channel hands them over: the text from the seventh received
// byte on, one per class.
namespace emAnswers {

inline constexpr const char* classOne = " 82,40,40,40,26,15,1,6,0,0,0,0,0,0,34568,0,0\r\nOK\r\n";
inline constexpr const char* classTwo = " 0,0,0,0,0,255,255,0,0,0\r\nOK\r\n";
inline constexpr const char* classThree =
    " 5\r\n95,22,19,86,0,0\r\n23,7,9,4,0,0\r\n23,7,9,4,0,0\r\n25,9,11,6,0,0\r\n26,30,25,27,0,0\r\n"
    "27542,30811,19647,27136,0,0\r\n34568,34568,34568,34568,0,0\r\n1,122935,1475597,122935,0,0\r\n"
    "4997,3632,2954,3632,0,0\r\n0,0,0,0,0,0\r\n0,0,0,0,0,0\r\nOK\r\n";
inline constexpr const char* classFour = " 4,60,2,6,2,0,1,15,-1121310731\r\nOK\r\n";
inline constexpr const char* classFive = " 2,1,5,4,-15098\r\nOK\r\n";
inline constexpr const char* classSix = " 1\r\n25,30,33,43,82,\r\n0,1\r\nOK\r\n";
inline constexpr const char* classSeven =
    " 1,1,0,3,0,1,1,0,0,1,1,0\r\n6,0,0,0,0,1,1,1,4,0,0,0,0,1,0,0,0,0\r\nOK\r\n";
inline constexpr const char* classEight =
    " 3,0,1,16,0,0,4,4,0,0,0,0,3,5,0,7,1,1,2,0\r\n"
    "1,1,1,15,2,6,2,0,1,5,7,1,0,0,8,1,5,7,2,255\r\n-1121310731\r\nOK\r\n";

} // namespace emAnswers
