/*
 * Splits in one pass over the characters. inWord is kept apart from the text of the word, so that
 * an empty pair of quotes still counts; ab"c d"e gives the single word abc de.
 */
#include "platform/CommandLineWords.h"

std::vector<std::string> commandLineWords(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : command) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // A quote left open runs to the end of the command and its word is added here.
    if (inWord) {
        words.push_back(word);
    }
    return words;
}
