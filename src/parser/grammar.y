/* The command language is parsed by the hand-written precedence parser in
   velk_parser.cpp; this grammar file only keeps the build's grammar step
   satisfied and is not used by the parser. */
%require "3.0"
%define api.pure full
%{
int yylex(void*);
void yyerror(const char*);
%}
%token END_OF_INPUT
%%
main: END_OF_INPUT ;
%%
